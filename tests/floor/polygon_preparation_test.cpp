/*
 * Checks how loose rings become a polygon with one outline and holes, and how such a polygon gets
 * a form fit for comparison. Shaping picks the outline by area, closes the rings and sets their
 * direction; the canonical form opens them again, starts each at its least point and sorts the
 * holes. Smaller tests pin down the orders beneath both steps: point by point, ring against ring,
 * area against area, with NaN, signed zeros and empty rings as edge cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "floor/polygon_preparation.h"
#include "platform/failure.h"

namespace velmo::floor {
namespace {

using Rings = std::vector<Ring>;

// Rings match only in the same order from the same start, so a rotated copy of a loop counts as
// different. The size test must come first because the loop indexes b by a's length.
bool same(const Ring& a, const Ring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same_point(a[i], b[i])) return false;
  return true;
}

// Variadic because the preprocessor splits a braced list at its commas; __VA_ARGS__ puts the
// pieces together again.
#define EXPECT_RING(actual, ...) EXPECT_TRUE(same(actual, Ring(__VA_ARGS__)))

TEST(ShapePolygon, LargestRingIsTheOutlineAndHolesTurnClockwise) {
  // The areas are 4 and 100, so the second ring becomes the outline although it is listed last.
  // The hole comes in counterclockwise and is reversed, with (2, 2) staying at both ends.
  const PolygonWithHoles p =
      shape_polygon({{{2, 2}, {4, 2}, {4, 4}, {2, 4}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}});
  EXPECT_RING(p.outline, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
  ASSERT_EQ(p.holes.size(), 1u);
  EXPECT_RING(p.holes[0], {{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}});
}

TEST(ShapePolygon, TiesDegenerateRingsAndClosing) {
  // Equal areas: the first listed is the outline.
  const PolygonWithHoles tie = shape_polygon({{{5, 0}, {6, 0}, {6, 1}, {5, 1}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  EXPECT_EQ(tie.outline[0].x, 5);
  // A single ring, given clockwise: closed and turned.
  const PolygonWithHoles one = shape_polygon({{{0, 0}, {0, 1}, {1, 1}, {1, 0}}});
  EXPECT_RING(one.outline, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
  EXPECT_TRUE(one.holes.empty());
  // A two-point ring becomes a three-point hole without winding order, direction kept.
  const PolygonWithHoles two = shape_polygon({{{3, 3}, {4, 4}}, {{0, 0}, {9, 0}, {9, 9}}});
  ASSERT_EQ(two.holes.size(), 1u);
  EXPECT_RING(two.holes[0], {{3, 3}, {4, 4}, {3, 3}});
  // Open and closed input give the same polygon.
  const PolygonWithHoles closed = shape_polygon({{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}});
  EXPECT_TRUE(same(closed.outline, one.outline));
  EXPECT_THROW(shape_polygon({}), InternalFailure);
  // Rings without points make an empty outline, not a failure.
  EXPECT_TRUE(shape_polygon({{}}).outline.empty());
}

TEST(CanonicalRings, OpenFromLeastOutlineFirstHolesOrdered) {
  const PolygonWithHoles p{{{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}},
                           {{{5, 1}, {6, 1}, {6, 2}, {5, 1}},
                            {{3, 7}, {3, 8}, {4, 8}, {3, 7}},
                            {{3, 7}, {3, 8}, {4, 8}, {4, 7.5}, {3, 7}}}};
  // The hole from (5, 1) is listed first but sorts last, since 3 < 5 in x. The outline begins at
  // (10, 10) and must come out from (0, 0), without its closing point.
  const Rings r = canonical_rings(p);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_RING(r[0], {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  EXPECT_RING(r[1], {{3, 7}, {3, 8}, {4, 8}});  // the shorter of two equal prefixes first
  EXPECT_RING(r[2], {{3, 7}, {3, 8}, {4, 8}, {4, 7.5}});
  EXPECT_RING(r[3], {{5, 1}, {6, 2}, {6, 1}});  // turned clockwise
  // The clockwise outline of the examples.
  EXPECT_RING(canonical_rings(shape_polygon({{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}))[0],
              {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  // An empty outline still gives its ring.
  EXPECT_EQ(canonical_rings(PolygonWithHoles{}).size(), 1u);
}

TEST(OpenRingFromLeast, Table) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    Ring in, out;
  } cases[] = {
      {{}, {}},
      {{{1, 1}}, {}},
      {{{1, 1}, {2, 2}}, {{1, 1}}},
      {{{0, 0}, {1, 0}, {0, 0}}, {{0, 0}, {1, 0}}},
      {{{2, 0}, {0, 0}, {1, 1}, {0, 0}, {2, 0}}, {{0, 0}, {1, 1}, {0, 0}, {2, 0}}},  // first least
      {{{0.0, 1}, {-0.0, 1}, {0.0, 1}}, {{-0.0, 1}, {0.0, 1}}},  // total order: -0.0 first
      {{{nan, 0}, {1, 0}, {nan, 0}}, {{1, 0}, {nan, 0}}},        // NaN does not fail
  };
  for (const auto& t : cases) {
    const Ring r = open_ring_from_least(t.in);
    ASSERT_EQ(r.size(), t.out.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
      // Equality alone cannot settle these cases: -0.0 == 0.0 holds and NaN == NaN does not, so
      // the sign bit and isnan are tested too.
      EXPECT_EQ(std::signbit(r[i].x), std::signbit(t.out[i].x));
      EXPECT_TRUE(r[i].x == t.out[i].x || (std::isnan(r[i].x) && std::isnan(t.out[i].x)));
      EXPECT_EQ(r[i].y, t.out[i].y);
    }
  }
}

TEST(RingOrder, NumericWithPrefixFirstAndNaNFails) {
  EXPECT_EQ(ring_order({{3, 7}}, {{5, 1}}), -1);
  EXPECT_EQ(ring_order({{3, 7}, {1, 1}}, {{3, 7}}), 1);
  EXPECT_EQ(ring_order({{-0.0, 0}}, {{0.0, 0}}), 0);
  EXPECT_EQ(ring_order({}, {}), 0);
  EXPECT_THROW(ring_order({{NAN, 0}}, {{1, 0}}), InternalFailure);
  EXPECT_EQ(ring_order({{0, 0}}, {{1, NAN}}), -1);  // decided before the NaN
}

TEST(AreaKey, OrdersMagnitudesWithNaNAboveInfinity) {
  const double inf = std::numeric_limits<double>::infinity();
  const Ring unit{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const Ring unit_cw{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const Ring huge{{0, 0}, {1e200, 0}, {1e200, 1e200}, {0, 1e200}};          // area inf
  const Ring not_a_number{{0, 0}, {inf, 0}, {inf, inf}, {0, inf}};           // area NaN
  EXPECT_EQ(area_key(unit), area_key(unit_cw));
  EXPECT_TRUE(area_desc(area_key(huge), area_key(unit)));
  EXPECT_TRUE(area_desc(area_key(not_a_number), area_key(huge)));
  // Equal keys must give false, as a strict sort order requires.
  EXPECT_FALSE(area_desc(area_key(unit), area_key(unit_cw)));
  EXPECT_EQ(area_key({{0, 0}, {1, 1}}), area_key({}));
}

TEST(ExteriorBounds, EmptyPointAndRing) {
  // Each polygon keeps its place in the result, so the empty one gives an absent value instead of
  // shifting the others. A single point gives a rectangle of zero size.
  const auto b = exterior_bounds({PolygonWithHoles{},
                                  PolygonWithHoles{{{2, 3}}, {}},
                                  PolygonWithHoles{{{1, 5}, {-2, 7}, {4, -1}, {1, 5}}, {}}});
  ASSERT_EQ(b.size(), 3u);
  EXPECT_FALSE(b[0].has_value());
  EXPECT_EQ(*b[1], (Rectangle{2, 3, 2, 3}));
  EXPECT_EQ(*b[2], (Rectangle{-2, -1, 4, 7}));
}

}  // namespace
}  // namespace velmo::floor
