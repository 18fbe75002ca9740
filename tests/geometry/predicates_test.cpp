#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/predicates.h"
#include "platform/failure.h"

namespace velmo::geometry {
namespace {

Ring closed(Ring ring) {
  close_ring(ring);
  return ring;
}

double naive_orientation(const Point& a, const Point& b, const Point& c) {
  return (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x);
}

// Points 0.5 + i*2^-53 against the diagonal through (12, 12) and (24, 24): the exact sign is the
// sign of j - i, which rounded evaluation gets wrong for many of them.
TEST(Orientation, NearCollinearTriplesAreExact) {
  const Point b{12, 12}, c{24, 24};
  int naive_wrong = 0;
  for (int i = 0; i < 64; ++i) {
    for (int j = 0; j < 64; ++j) {
      const Point a{0.5 + std::ldexp(i, -53), 0.5 + std::ldexp(j, -53)};
      const int expected = (j > i) - (j < i);
      ASSERT_EQ(orientation(a, b, c), expected) << i << " " << j;
      const double naive = naive_orientation(a, b, c);
      if ((naive > 0) - (naive < 0) != expected) ++naive_wrong;
    }
  }
  EXPECT_GT(naive_wrong, 0) << "the fixture no longer exercises the exact path";
}

TEST(Orientation, ExtremeMagnitudes) {
  const struct {
    Point a, b, c;
    int sign;
  } cases[] = {
      {{1e300, 0}, {0, 1e300}, {-1e300, 0}, 1},       // products overflow
      {{1e300, 1e300}, {-1e300, -1e300}, {0, 0}, 0},  // collinear, overflowing
      {{0, 0}, {1e-300, 0}, {0, 1e-300}, 1},          // products underflow
      {{0, 0}, {0, 1e-300}, {1e-300, 0}, -1},
      {{1.7e308, -1.7e308}, {-1.7e308, 1.7e308}, {0, 0}, 0},  // differences overflow
      {{0, 0}, {1, 0}, {2, 0}, 0},
  };
  for (const auto& t : cases) EXPECT_EQ(orientation(t.a, t.b, t.c), t.sign);
}

TEST(RingWindingOrder, Table) {
  const struct {
    Ring ring;
    Winding expected;
  } cases[] = {
      {closed({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), Winding::CounterClockwise},
      {closed({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), Winding::Clockwise},
      {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, Winding::None},   // open
      {closed({{0, 0}, {1, 0}, {1, 1}}), Winding::CounterClockwise},
      {closed({{0, 0}, {1, 0}}), Winding::None},            // three points
      {closed({{2, 2}, {2, 2}, {2, 2}}), Winding::None},    // all points equal
      {closed({{0, 0}, {1, 0}, {2, 0}}), Winding::None},    // straight at the least vertex
      // Repeated least vertex: prev and next skip its copies.
      {{{0, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 0}}, Winding::CounterClockwise},
      // A bow tie turns clockwise at its least vertex, whatever its other lobe does.
      {closed({{0, 0}, {0, 1}, {2, 0}, {2, 1}}), Winding::Clockwise},
  };
  for (const auto& t : cases) EXPECT_EQ(ring_winding_order(t.ring), t.expected);
  EXPECT_THROW(ring_winding_order({{0, 0}, {NAN, 1}, {1, 1}, {0, 0}}), InternalFailure);
}

TEST(RingWithWinding, ReversesWholeRingKeepingItClosed) {
  const Ring cw = closed({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  const Ring ccw = ring_with_winding(cw, Winding::CounterClockwise);
  EXPECT_EQ(ring_winding_order(ccw), Winding::CounterClockwise);
  EXPECT_EQ(ccw.front().x, 0);
  EXPECT_EQ(ccw.back().x, 0);
  EXPECT_EQ(ccw[1].x, 1);
  EXPECT_EQ(ring_with_winding(cw, Winding::Clockwise)[1].y, 1);
}

TEST(Areas, RelativeToFirstPointAndHolesSubtracted) {
  EXPECT_EQ(ring_area(closed({{0, 0}, {2, 0}, {2, 2}, {0, 2}})), 4);
  EXPECT_EQ(ring_area(closed({{0, 0}, {0, 2}, {2, 2}, {2, 0}})), -4);
  EXPECT_EQ(ring_area({{0, 0}, {2, 0}, {2, 2}, {0, 2}}), 0);  // open
  EXPECT_EQ(ring_area(closed({{0, 0}, {2, 0}})), 0);
  // Far from the origin the first point keeps the products small.
  EXPECT_EQ(ring_area(closed({{1e15, 1e15}, {1e15 + 2, 1e15}, {1e15 + 2, 1e15 + 2}, {1e15, 1e15 + 2}})),
            4);
  const PolygonWithHoles p{closed({{0, 0}, {4, 0}, {4, 4}, {0, 4}}),
                           {closed({{1, 1}, {1, 2}, {2, 2}, {2, 1}}),
                            closed({{2, 2}, {3, 2}, {3, 3}, {2, 3}})}};
  EXPECT_EQ(polygon_signed_area(p), 14);
  EXPECT_EQ(polygon_unsigned_area(p), 14);
}

TEST(SegmentsIntersect, Table) {
  const struct {
    Point p0, p1, q0, q1;
    bool meet;
  } cases[] = {
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true},    // crossing
      {{0, 0}, {2, 0}, {1, 0}, {1, 5}, true},    // end on the other's interior
      {{0, 0}, {2, 0}, {2, 0}, {3, 1}, true},    // shared end
      {{0, 0}, {2, 0}, {1, 0}, {3, 0}, true},    // collinear overlap
      {{0, 0}, {2, 0}, {3, 0}, {4, 0}, false},   // collinear, apart
      {{0, 0}, {2, 0}, {0, 1}, {2, 1}, false},   // parallel
      {{0, 0}, {2, 0}, {1, 1}, {1, 0.5}, false},
      {{1, 0}, {1, 0}, {0, 0}, {2, 0}, true},    // a point on a segment
      {{1, 1}, {1, 1}, {0, 0}, {2, 0}, false},
      // A point on a diagonal, and one 2^-53 beside it.
      {{0.5, 0.5}, {0.5, 0.5}, {0, 0}, {24, 24}, true},
      {{0.5, 0.5 + 0x1p-53}, {0.5, 0.5 + 0x1p-53}, {0, 0}, {24, 24}, false},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(segments_intersect(t.p0, t.p1, t.q0, t.q1), t.meet);
    EXPECT_EQ(segments_intersect(t.q0, t.q1, t.p0, t.p1), t.meet);
  }
}

PolygonWithHoles square(double x0, double y0, double x1, double y1) {
  return {closed({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}), {}};
}

TEST(PolygonsIntersect, ContactContainmentAndHoles) {
  PolygonWithHoles frame = square(0, 0, 10, 10);
  frame.holes.push_back(closed({{2, 2}, {2, 8}, {8, 8}, {8, 2}}));
  const struct {
    PolygonWithHoles other;
    bool meet;
  } cases[] = {
      {square(10, 10, 11, 11), true},   // corner contact
      {square(10.5, 0, 11, 1), false},  // apart
      {square(-1, -1, 11, 11), true},   // holds the frame
      {square(0.5, 0.5, 1, 1), true},   // inside the frame's solid part
      {square(3, 3, 4, 4), false},      // inside the hole
      {square(3, 3, 8, 4), true},       // inside the hole, touching its boundary
      {PolygonWithHoles{{{5, 9}}, {}}, true},     // a single point inside
      {PolygonWithHoles{{{10, 5}}, {}}, true},    // a single point on the boundary
      {PolygonWithHoles{{{5, 5}}, {}}, false},    // a single point in the hole
      {PolygonWithHoles{{}, {}}, false},          // no outline point
  };
  for (const auto& t : cases) {
    EXPECT_EQ(polygons_intersect(frame, t.other), t.meet);
    EXPECT_EQ(polygons_intersect(t.other, frame), t.meet);
  }
}

TEST(LineStringsIntersect, TouchingCounts) {
  const Ring a = closed({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  EXPECT_TRUE(line_strings_intersect(a, closed({{1, 1}, {2, 1}, {2, 2}})));
  // One inside the other without contact: rings only, no containment.
  EXPECT_FALSE(line_strings_intersect(a, closed({{-1, -1}, {3, -1}, {3, 3}, {-1, 3}})));
  EXPECT_FALSE(line_strings_intersect(a, {}));
}

}  // namespace
}  // namespace velmo::geometry
