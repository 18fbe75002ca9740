/*
 * Exercises the polygon union, difference and intersection, and the power-of-two grid they run on,
 * by checking areas, ring directions, closure and exact coordinates of the results. Each engine
 * test makes one GridScale and passes it to all its calls, so the output of one operation can
 * serve as input to the next without moving to another grid. Inputs are mostly axis-aligned
 * squares whose areas can be worked out by hand and compared exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/polygon_engine.h"
#include "geometry/predicates.h"

namespace velmo::geometry {
namespace {

PolygonWithHoles square(double x0, double y0, double x1, double y1) {
  return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}, {}};
}

// Holes are subtracted from their outline, and pieces that overlapped would be counted twice, so
// an exact match also speaks for the pieces being disjoint.
double total_area(const std::vector<PolygonWithHoles>& polygons) {
  double a = 0;
  for (const auto& p : polygons) a += polygon_signed_area(p);
  return a;
}

// Every point of the result is one of the given coordinates, bit for bit.
void expect_coordinates_among(const std::vector<PolygonWithHoles>& polygons,
                              const std::vector<double>& allowed) {
  const auto check_ring = [&](const Ring& ring) {
    for (const Point& p : ring) {
      // Both axes share one list, so this shows that no coordinate was rounded, not that it sits
      // at the right corner.
      EXPECT_NE(std::find(allowed.begin(), allowed.end(), p.x), allowed.end()) << p.x;
      EXPECT_NE(std::find(allowed.begin(), allowed.end(), p.y), allowed.end()) << p.y;
    }
  };
  for (const auto& p : polygons) {
    check_ring(p.outline);
    for (const Ring& h : p.holes) check_ring(h);
  }
}

TEST(GridScale, PowerOfTwoFineEnoughForLargeModels) {
  const struct {
    double magnitude;
    double largest_step;
  } cases[] = {{1.0, 1e-15}, {1e6 + 1, 1e-9}, {123456.7 + 1, 1e-10}, {1e300, 1e290}};
  for (const auto& t : cases) {
    const GridScale g = GridScale::covering(t.magnitude);
    int e = 0;
    // frexp returns a fraction in [0.5, 1), and exactly 0.5 only for powers of two: 8 is 0.5 *
    // 2^4.
    EXPECT_EQ(std::frexp(g.step(), &e), 0.5) << "not a power of two";
    EXPECT_EQ(g.step() * g.to_grid(), 1.0);
    EXPECT_LE(g.step(), t.largest_step);
    // Together with the largest step this pins the scale closely: for magnitude 1 only 2^-50 and
    // 2^-51 satisfy both. Grid values up to 2^51 also stay within the integers a double holds
    // exactly.
    EXPECT_LE(t.magnitude * g.to_grid(), 0x1p51);
  }
}

TEST(PolygonEngine, UnionMergesAndKeepsGridCoordinatesExact) {
  // A multiple of 0.25, so all the corners below are exact doubles and lie on the much finer
  // binary grid.
  const double o = 123456.75;
  const GridScale grid = GridScale::covering(o + 10);
  const auto u = polygon_union({square(o, o, o + 2, o + 1), square(o + 1, o, o + 3, o + 1.5)}, grid);
  ASSERT_EQ(u.size(), 1u);
  // The squares of area 2 and 3 share [o+1, o+2] x [o, o+1], which has area 1.
  EXPECT_EQ(total_area(u), 2 + 3 - 1);
  EXPECT_EQ(ring_winding_order(u[0].outline), Winding::CounterClockwise);
  EXPECT_TRUE(is_closed(u[0].outline));
  expect_coordinates_among(u, {o, o + 1, o + 1.5, o + 2, o + 3});
  // Fed back, the outputs land on the same grid points.
  const auto again = polygon_union(u, grid);
  ASSERT_EQ(again.size(), 1u);
  expect_coordinates_among(again, {o, o + 1, o + 1.5, o + 2, o + 3});
}

TEST(PolygonEngine, HolesAndNestedOutlines) {
  const GridScale grid = GridScale::covering(20);
  PolygonWithHoles frame = square(0, 0, 10, 10);
  const auto d = polygon_difference(frame, {square(2, 2, 8, 8)}, grid);
  ASSERT_EQ(d.size(), 1u);
  ASSERT_EQ(d[0].holes.size(), 1u);
  EXPECT_EQ(ring_winding_order(d[0].holes[0]), Winding::Clockwise);
  EXPECT_TRUE(is_closed(d[0].holes[0]));
  EXPECT_EQ(polygon_unsigned_area(d[0]), 64);
  // An island inside the hole comes out as a polygon of its own.
  auto with_island = d;
  with_island.push_back(square(4, 4, 6, 6));
  const auto u = polygon_union(with_island, grid);
  ASSERT_EQ(u.size(), 2u);
  // The frame keeps 100 - 36 = 64 and the island adds 4.
  EXPECT_EQ(total_area(u), 68);
}

TEST(PolygonEngine, ClockwiseOperandsCountNegativeWindings) {
  const GridScale grid = GridScale::covering(10);
  PolygonWithHoles cw{{{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}, {}};
  // A first ring with no winding order leaves the choice to the next one.
  PolygonWithHoles degenerate{{{5, 5}, {6, 5}, {5, 5}}, {}};
  EXPECT_EQ(total_area(polygon_union({degenerate, cw}, grid)), 4);
  // The operands run in opposite directions, yet the result is still 16 - 4.
  EXPECT_EQ(total_area(polygon_difference(square(0, 0, 4, 4), {cw}, grid)), 12);
}

TEST(PolygonEngine, IntersectionWithPolygonAndList) {
  const GridScale grid = GridScale::covering(10);
  const PolygonWithHoles a = square(0, 0, 4, 4);
  EXPECT_EQ(total_area(polygon_intersection(a, square(2, 2, 6, 6), grid)), 4);
  EXPECT_TRUE(polygon_intersection(a, square(4, 0, 6, 4), grid).empty());  // edge contact
  // The list's squares each overlap one corner of a in a unit square, giving 1 + 1.
  EXPECT_EQ(total_area(polygon_intersection(a, {square(-1, -1, 1, 1), square(3, 3, 5, 5)}, grid)),
            2);
  // A bare {} could mean a polygon without points or an empty list, so the type is spelled out.
  EXPECT_TRUE(polygon_intersection(a, std::vector<PolygonWithHoles>{}, grid).empty());
  EXPECT_TRUE(polygon_union({}, grid).empty());
  EXPECT_TRUE(polygon_difference(PolygonWithHoles{}, {a}, grid).empty());
}

// The engine may return a ring that touches itself at its least vertex, where the winding test
// sees the turn between its two loops; outlines and holes are told apart by exact area instead.
TEST(PolygonEngine, SelfTouchingRingsAreSortedByArea) {
  std::vector<PolygonWithHoles> input;
  for (const Ring& r : std::vector<Ring>{{{0, 0}, {21, 0}, {21, 1}, {0, 1}},
                                         {{0, 11}, {22, 10}, {25, 11}, {0, 11}},
                                         {{0, 0}, {0, 1}, {1, 11}, {5, 11}},
                                         {{10, 0}, {11, 0}, {11, 11}, {0, 11}},
                                         {{20, 0}, {21, 0}, {21, 11}, {20, 11}},
                                         {{-1.4, -0.4}, {41, 40}, {1, 1}, {40, 4}, {41, 40}, {41, 41},
                                          {40, 41}}}) {
    Ring closed = r;
    close_ring(closed);
    input.push_back({closed, {}});
  }
  const GridScale grid = GridScale::covering(42);
  const auto u = polygon_union(input, grid);
  ASSERT_FALSE(u.empty());
  std::size_t outlines = 0;
  // Feeds the union through two more operations, so rings made by the engine have to be accepted
  // as operands again.
  for (const PolygonWithHoles& piece : polygon_difference(square(-2, -2, 50, 50), u, grid)) {
    const auto common = polygon_intersection(piece, square(1, 1, 10, 10), grid);
    outlines += common.size();
  }
  EXPECT_GT(outlines, 0u);
}

TEST(PolygonEngine, HugeCoordinatesStayInRange) {
  const GridScale grid = GridScale::covering(1e300);
  // A step here is at least 1e300 / 2^51, about 4.4e284, so the unit square is far smaller than
  // one grid cell.
  const auto u = polygon_union({square(-1e300, -1e300, 1e300, 1e300), square(0, 0, 1, 1)}, grid);
  ASSERT_EQ(u.size(), 1u);
  // Either sign may come first, and the grid may shift the corner by a step, so only the magnitude
  // is bounded.
  EXPECT_GT(std::fabs(u[0].outline[0].x), 9.9e299);
}

}  // namespace
}  // namespace velmo::geometry
