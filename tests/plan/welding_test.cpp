/*
 * Checks the steps that turn nearly equal points into one: the cell key of a point, the hash that
 * searches the 27 cells around it, the coincidence test and the welder that combines them. It also
 * covers two clean-ups of point lists, dropping close neighbours and cutting a loop traced several
 * times. Many cases pin down which candidate wins and not just that one is found, because the
 * index a point welds to depends on the visit order.
 */
#include "plan/welding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "plan/polylines.h"
#include "plan/spatial_hash.h"

namespace velmo::plan {

using geometry::Point3;
using geometry::POINT_TOL;
using geometry::coincide;
using geometry::point_distance;
namespace {

constexpr double kMM = geometry::MM_IN_FEET;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(CellKey, FloorOfATrueDivisionSaturated) {
  const double s = POINT_TOL;
  // Floor, not truncation: -0.5 goes to cell -1, so cell 0 is no wider than the others.
  EXPECT_EQ(cell_key({0.5 * s, -0.5 * s, 0}, s), (CellKey{0, -1, 0}));
  // Multiplying by 1 / s would put this in cell -1998.
  EXPECT_EQ(cell_key({-19.665354330708663, 0, 0}, s).i, -1999);
  // NaN has no floor and is given cell 0; quotients beyond the 64-bit range stop at its ends.
  EXPECT_EQ(cell_key({std::nan(""), 1e300, -1e300}, s), (CellKey{0, kMax, kMin}));
  // Dividing by a zero cell size gives infinity, which saturates in the same way.
  EXPECT_EQ(cell_key({1, 1, 1}, 0.0), (CellKey{kMax, kMax, kMax}));
  // -2^63 is exactly the lowest cell, while 2^63 is one more than the highest and saturates.
  EXPECT_EQ(cell_key({-0x1p63, 0x1p63, -1e15}, 1.0), (CellKey{kMin, kMax, -1000000000000000}));
  EXPECT_EQ(cell_key({-0.0, -2.5, -0x1p52 - 1}, 1.0), (CellKey{0, -3, -4503599627370497}));
}

// The callback returns false to keep the visit going through all the cells. The indices are sorted
// because they arrive in visit order, and a repeated index would stay visible in the vector.
std::vector<std::uint64_t> near_indices(const SpatialHash& hash, const CellKey& centre) {
  std::vector<std::uint64_t> seen;
  hash.visit_near(centre, [&](std::uint64_t i) {
    seen.push_back(i);
    return false;
  });
  std::sort(seen.begin(), seen.end());
  return seen;
}

TEST(SpatialHash, SearchesThe27CellsWithWrapAround) {
  SpatialHash hash(1.0);
  hash.insert({5, 5, 5}, 1);
  hash.insert({4, 6, 4}, 2);  // a corner of the neighbourhood
  hash.insert({3, 5, 5}, 3);  // two cells off
  hash.insert({5, 5, 7}, 4);
  hash.insert({kMin, 0, 0}, 5);  // beyond kMax, wrapped
  hash.insert({kMax - 2, 0, 0}, 6);
  EXPECT_EQ(near_indices(hash, {5, 5, 5}), (std::vector<std::uint64_t>{1, 2}));
  // One step above kMax wraps to kMin, so entry 5 is a neighbour. Entry 6 is two cells below and
  // is not.
  EXPECT_EQ(near_indices(hash, {kMax, 0, 0}), (std::vector<std::uint64_t>{5}));
  EXPECT_EQ(near_indices(hash, {kMin, 1, -1}), (std::vector<std::uint64_t>{5}));
  EXPECT_TRUE(near_indices(hash, {100, 5, 5}).empty());
}

TEST(SpatialHash, KeepsEveryEntryAcrossGrowth) {
  SpatialHash hash(1.0);
  // Neighbouring entries are three cells apart in i, so no search reaches a second one and each
  // must return exactly its own index.
  for (std::int64_t n = 0; n < 20000; ++n) hash.insert({n * 3, -n * 5, n % 7}, n);
  hash.insert({0, 0, 0}, 20000);  // a second entry in a cell, after the table grew
  for (std::int64_t n = 0; n < 20000; n += 997)
    ASSERT_EQ(near_indices(hash, {n * 3, -n * 5, n % 7}),
              (n == 0 ? std::vector<std::uint64_t>{0, 20000}
                      : std::vector<std::uint64_t>{static_cast<std::uint64_t>(n)}))
        << n;
}

TEST(SpatialHash, FirstNearFollowsCellOrderThenInsertionOrder) {
  SpatialHash hash(1.0);
  hash.insert({1, 0, 0}, 10);   // di = +1: visited last
  hash.insert({0, 0, 0}, 30);   // the centre cell
  hash.insert({-1, 1, 0}, 20);  // di = -1, dj = +1
  hash.insert({0, 0, 0}, 25);   // the centre cell again, after 30
  hash.insert({-1, 1, 0}, 40);
  const auto first = [&](auto pred) { return hash.first_near({0, 0, 0}, pred); };
  // Entry 20 wins although 30 was inserted earlier, since cells with di = -1 are visited before
  // the centre.
  EXPECT_EQ(first([](std::uint64_t) { return true; }), 20u);
  EXPECT_EQ(first([](std::uint64_t i) { return i != 20; }), 40u);
  // Of the three accepted, 30 and 25 share the centre cell and 30 went in first; 10 lies in a
  // later cell.
  EXPECT_EQ(first([](std::uint64_t i) { return i == 25 || i == 30 || i == 10; }), 30u);
  EXPECT_EQ(first([](std::uint64_t i) { return i == 10; }), 10u);
  EXPECT_EQ(first([](std::uint64_t) { return false; }), std::nullopt);
}

TEST(WeldPoint, WeldsWithinToleranceAcrossCellBoundaries) {
  // The points on either side fall in cells 999 and 1000, so a search of the point's own cell
  // alone would miss the weld.
  const double boundary = 1000 * POINT_TOL;
  ASSERT_EQ(cell_key({boundary, 0, 0}, POINT_TOL).i, 1000);
  struct Case {
    double gap_mm;
    bool welded;
  };
  for (const Case c : {Case{2.9, true}, Case{3.1, false}}) {
    // A new welder for each gap, so that points of the previous case cannot be matched.
    PointWelder welder;
    const double half = c.gap_mm * kMM / 2;
    EXPECT_EQ(weld_point(welder, {boundary - half, 0, 0}), 0u);
    EXPECT_EQ(weld_point(welder, {boundary + half, 0, 0}), c.welded ? 0u : 1u) << c.gap_mm;
  }
  // Height counts too.
  PointWelder welder;
  weld_point(welder, {0, 0, 0});
  EXPECT_EQ(weld_point(welder, {0, 0, 3.1 * kMM}), 1u);
}

TEST(Coincide, DecidesAsTheNestedHypot) {
  // The tolerance is inclusive: a distance of exactly POINT_TOL coincides and the next double
  // above it does not.
  const double above = std::nextafter(POINT_TOL, 1.0);
  EXPECT_TRUE(coincide({0, 0, 0}, {POINT_TOL, 0, 0}));
  EXPECT_FALSE(coincide({0, 0, 0}, {above, 0, 0}));
  EXPECT_FALSE(coincide({0, 0, 0}, {0, 0, std::nan("")}));
  // Many pairs around the tolerance, in every direction: the fast path never disagrees.
  for (int i = -2000; i <= 2000; ++i) {
    // Steps of 1e-12 of the tolerance, up to 2e-9 on either side, where rounding is most likely to
    // tip the decision.
    const double r = POINT_TOL * (1 + i * 1e-12);
    for (double a : {0.1, 0.7, 1.3, 2.9}) {
      // Away from the origin, so that the coordinate differences carry rounding of their own.
      const Point3 p{1.5, -2.25, 0.125};
      const Point3 q{p.x + r * std::cos(a) * std::cos(a * 0.3),
                     p.y + r * std::sin(a) * std::cos(a * 0.3), p.z + r * std::sin(a * 0.3)};
      ASSERT_EQ(coincide(p, q), point_distance(p, q) <= POINT_TOL) << i << " " << a;
    }
  }
}

TEST(WeldPoint, DoesNotChainAndKeepsTheFirstArrival) {
  PointWelder welder;
  EXPECT_EQ(weld_point(welder, {0, 0, 0}), 0u);
  EXPECT_EQ(weld_point(welder, {2.9 * kMM, 0, 0}), 0u);
  // Only 2.9 mm from the second point, but that one was welded and not stored. The distance that
  // counts is 5.8 mm to point 0, so a new point is made.
  EXPECT_EQ(weld_point(welder, {5.8 * kMM, 0, 0}), 1u);
  EXPECT_EQ(welder.points.size(), 2u);
  EXPECT_EQ(welder.points[0].x, 0.0);
  EXPECT_EQ(welder.points[1].x, 5.8 * kMM);
}

TEST(WeldPoint, PicksTheFirstCoincidentPointInCellOrderNotTheLowestIndex) {
  const double s = POINT_TOL;
  PointWelder welder;
  // A in the cell after p's, B in the cell before it; both within POINT_TOL of p, not of each
  // other. B comes first in the visit order although A has the lower index.
  ASSERT_EQ(weld_point(welder, {11 * s + 0.1 * s, 0, 0}), 0u);
  // B is 1.2 tolerances from A and so becomes a point of its own.
  ASSERT_EQ(weld_point(welder, {10 * s - 0.1 * s, 0, 0}), 1u);
  // The point lies in cell 10, with A at 11.1 and B at 9.9 cell widths, each 0.6 tolerances away.
  // The cell below is visited first, so B's index 1 is returned.
  EXPECT_EQ(weld_point(welder, {10.5 * s, 0, 0}), 1u);
}

std::vector<Point3> along_x(std::initializer_list<double> mm) {
  std::vector<Point3> points;
  for (double v : mm) points.push_back({v * kMM, 0, 0});
  return points;
}

TEST(DedupClosePoints, ComparesWithTheLastKeptPoint) {
  // 2 is dropped against 0, 4 is kept because it is 4 mm from 0, and 6 is dropped against 4.
  // Comparing each point with its direct neighbour would keep only the first.
  std::vector<Point3> points = along_x({0, 2, 4, 6});
  dedup_close_points(points);
  EXPECT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1].x, 4 * kMM);
  std::vector<Point3> one = along_x({0});
  dedup_close_points(one);
  EXPECT_EQ(one.size(), 1u);
}

TEST(CollapseRepeatedLoop, CutsOnlyWholeRepeats) {
  const std::vector<Point3> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const auto traced = [&](int times) {
    std::vector<Point3> points;
    for (int t = 0; t < times; ++t) points.insert(points.end(), square.begin(), square.end());
    return points;
  };
  struct Case {
    const char* name;
    std::vector<Point3> points;
    std::size_t expected;
  };
  std::vector<Point3> drifting = traced(2);
  drifting[2].x += 2 * kMM;  // still within POINT_TOL of the point it repeats
  std::vector<Point3> off = traced(2);
  // Index 6 repeats index 2, so one corner 5 mm off in the second round is enough to keep all
  // eight points.
  off[6].x += 5 * kMM;
  // A cut needs a return to point 0 at an index of 2 or more that divides the count, and each
  // later point must match the one a period earlier. Six points returning at index 2 pass the
  // division but differ at index 3; five points with period 2 fail the division. Four equal points
  // therefore shrink to 2 and not to 1.
  const std::vector<Case> cases{
      {"twice", traced(2), 4},
      {"three times", traced(3), 4},
      {"twice within tolerance", drifting, 4},
      {"a repeat that strays", off, 8},
      {"returns at point 2 but does not repeat",
       {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}},
       6},
      {"returns where n is no multiple",
       {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}},
       5},
      {"point 1 never counts", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 2},
      {"two points", {{0, 0, 0}, {0, 0, 0}}, 2},
  };
  // Taken by value because the collapse edits the list in place and the table is const.
  for (Case c : cases) {
    collapse_repeated_loop(c.points);
    EXPECT_EQ(c.points.size(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace velmo::plan
