// Exact 2-D predicates and measures on plan rings and polygons.
//
// Every decision (winding order, segment contact, containment) rests on one orientation sign
// that is exact for all finite doubles: a floating-point evaluation with a proven error bound,
// and exact rational arithmetic only when the rounded value is too close to zero to trust.
#pragma once

#include <optional>
#include <vector>

#include "geometry/plane.h"

namespace velmo::geometry {

// The sign (+1, -1 or 0) of (a - c) x (b - c), that is of
// (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x), decided exactly. Positive when a, b, c
// turn counter-clockwise.
int orientation(const Point& a, const Point& b, const Point& c);

enum class Winding { None, Clockwise, CounterClockwise };

// IEEE equality of both coordinates: -0.0 equals +0.0, a NaN makes points differ.
inline bool same_point(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

inline bool is_closed(const Ring& ring) {
  return !ring.empty() && same_point(ring.front(), ring.back());
}

// Closes a non-empty ring by appending its first point when the last differs.
void close_ring(Ring& ring);

// Closes every non-empty ring; order of rings and points kept.
PolygonWithHoles new_polygon(Ring outline, std::vector<Ring> holes);

// Decided at the least vertex (least x, then least y) alone, so a ring that crosses itself has
// the direction of its turn there. None for fewer than 4 points, an open ring, all points
// equal, or a straight turn. A NaN met in the least-vertex search is an internal failure.
Winding ring_winding_order(const Ring& ring);

// The ring reversed whole (a closed ring stays closed) when its winding is the opposite of
// `wanted`; unchanged otherwise.
Ring ring_with_winding(Ring ring, Winding wanted);

// The bounding rectangle of the ring's points; none for an empty ring. A NaN coordinate after
// the first point changes nothing.
std::optional<Rectangle> ring_bounds(const Ring& ring);

// Closed overlap of two rectangles: touching ones overlap, and a comparison with NaN never
// excludes.
inline bool bounds_overlap(const Rectangle& a, const Rectangle& b) {
  return !(a[0] > b[2] || a[1] > b[3] || b[0] > a[2] || b[1] > a[3]);
}

// The smallest rectangle holding both.
inline Rectangle bounds_union(const Rectangle& a, const Rectangle& b) {
  return {a[0] < b[0] ? a[0] : b[0], a[1] < b[1] ? a[1] : b[1], a[2] > b[2] ? a[2] : b[2],
          a[3] > b[3] ? a[3] : b[3]};
}

// The shoelace area with every point taken relative to the first; counter-clockwise is
// positive. 0 for fewer than 3 points or an open ring.
double ring_area(const Ring& ring);

// The outline's signed area reduced by the absolute areas of the holes.
double polygon_signed_area(const PolygonWithHoles& polygon);

// | |A(outline)| - sum |A(hole)| |.
double polygon_unsigned_area(const PolygonWithHoles& polygon);

// 1 when `p` lies inside the closed ring (crossing number), 0 outside, -1 on its boundary.
int ring_contains(const Ring& ring, const Point& p);

// Closed segments p0p1 and q0q1 share a point: crossing, touching at an end, or overlapping
// collinearly. A segment whose ends coincide is a point.
bool segments_intersect(const Point& p0, const Point& p1, const Point& q0, const Point& q1);

// Some segment (consecutive point pair) of `a` meets some segment of `b`, touching included; a
// ring of one point counts as that point.
bool line_strings_intersect(const Ring& a, const Ring& b);

// The two polygons share at least one point, boundary contact included. A polygon whose outline
// has no point shares none. The boundaries of all rings count as the polygon's.
bool polygons_intersect(const PolygonWithHoles& a, const PolygonWithHoles& b);

}  // namespace velmo::geometry
