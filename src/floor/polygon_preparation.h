// Polygons as read (plain ring lists) to outline-and-holes polygons, and computed polygons back
// to the canonical rings that are written out.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "geometry/plane.h"
#include "geometry/predicates.h"

namespace velmo::floor {

using geometry::PolygonWithHoles;
using geometry::Rectangle;
using geometry::Ring;
using geometry::Winding;

// The ring of largest absolute area is the outline (the first of them on a tie), every other
// ring a hole, even one outside the outline; rings closed, the outline turned counter-clockwise
// and holes clockwise where they have a winding order. An empty list is an internal failure.
PolygonWithHoles shape_polygon(const std::vector<Ring>& rings);
std::vector<PolygonWithHoles> collect_shape_polygons(const std::vector<std::vector<Ring>>& list);

// Outline first, then the holes in `ring_order`; each ring open (closing point left out) and
// starting at its least point, the outline counter-clockwise and holes clockwise. Always one
// ring more than the polygon has holes.
std::vector<Ring> canonical_rings(const PolygonWithHoles& polygon);

// A closed ring without its closing point, rotated to start at its least point (x, then y, in
// IEEE total order; the first of equal least points). Fewer than 2 points give the empty ring.
Ring open_ring_from_least(const Ring& ring);
std::vector<Ring> collect_open_rings(const std::vector<Ring>& rings);
std::vector<Ring> orient_rings(std::vector<Ring> rings, Winding wanted);

// Lexicographic point by point (x, then y, numerically; a prefix first): -1, 0 or 1. A NaN
// reached is an internal failure.
int ring_order(const Ring& a, const Ring& b);

// The bounding rectangle of each polygon's outline points; none for an empty outline.
std::vector<std::optional<Rectangle>> exterior_bounds(const std::vector<PolygonWithHoles>& polygons);

// The absolute area of the ring once closed, as the bit pattern of that double: numeric order
// for numbers, infinity above them and a NaN area above infinity.
std::uint64_t area_key(const Ring& ring);
// a goes before b: b's key is less.
bool area_desc(std::uint64_t key_a, std::uint64_t key_b);

}  // namespace velmo::floor
