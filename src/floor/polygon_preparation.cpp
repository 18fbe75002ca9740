/*
 * Raw ring lists become an outline with holes by ranking the rings by area, and computed polygons
 * become rings with a fixed direction, start point and order. The first step prepares input for
 * the polygon engine; the second makes equal shapes comparable and their output repeatable.
 * Canonical form depends on its sequence: direction, then start point, then hole order.
 */
#include "floor/polygon_preparation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

#include "geometry/total_order.h"
#include "platform/failure.h"

namespace velmo::floor {

using geometry::total_order_key;

std::uint64_t area_key(const Ring& ring) {
  // Closed on a copy, so the caller's ring keeps its points as given while the area covers the
  // closing edge.
  Ring closed = ring;
  close_ring(closed);
  // fabs clears the sign of a NaN too, so every NaN area ranks alike, above infinity.
  return std::bit_cast<std::uint64_t>(std::fabs(ring_area(closed)));
}

bool area_desc(std::uint64_t key_a, std::uint64_t key_b) { return key_b < key_a; }

PolygonWithHoles shape_polygon(const std::vector<Ring>& rings) {
  // Also guards the code below, which takes rings.size() - 1 and reads order[0].
  check(!rings.empty(), "polygon without rings");
  // Keys once per ring: the area is a pure function of the ring.
  std::vector<std::uint64_t> keys(rings.size());
  std::transform(rings.begin(), rings.end(), keys.begin(), area_key);
  std::vector<std::size_t> order(rings.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts positions, not rings, and keeps ties in input order. Signed areas 12, -100 and 12 give
  // the order 1, 0, 2: ring 1 becomes the outline, rings 0 and 2 its holes.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return area_desc(keys[a], keys[b]); });
  std::vector<Ring> holes;
  holes.reserve(rings.size() - 1);
  for (std::size_t i = 1; i < order.size(); ++i) holes.push_back(rings[order[i]]);
  PolygonWithHoles p = new_polygon(rings[order[0]], std::move(holes));
  p.holes = orient_rings(std::move(p.holes), Winding::Clockwise);
  p.outline = ring_with_winding(std::move(p.outline), Winding::CounterClockwise);
  return p;
}

std::vector<PolygonWithHoles> collect_shape_polygons(const std::vector<std::vector<Ring>>& list) {
  std::vector<PolygonWithHoles> out;
  out.reserve(list.size());
  for (const auto& rings : list) out.push_back(shape_polygon(rings));
  return out;
}

std::vector<Ring> orient_rings(std::vector<Ring> rings, Winding wanted) {
  for (Ring& ring : rings) ring = ring_with_winding(std::move(ring), wanted);
  return rings;
}

// The cyclic order is kept, so the direction is too. (2,0), (2,1), (0,1), (0,0), (2,0) becomes
// (0,0), (2,0), (2,1), (0,1).
Ring open_ring_from_least(const Ring& ring) {
  if (ring.size() < 2) return {};
  const std::size_t n = ring.size() - 1;
  std::size_t least = 0;
  for (std::size_t i = 1; i < n; ++i) {
    const auto x = total_order_key(ring[i].x), lx = total_order_key(ring[least].x);
    // Strictly less, so the first of several equal least points stays the start.
    if (x < lx || (x == lx && total_order_key(ring[i].y) < total_order_key(ring[least].y)))
      least = i;
  }
  Ring out;
  out.reserve(n);
  out.insert(out.end(), ring.begin() + static_cast<std::ptrdiff_t>(least),
             ring.begin() + static_cast<std::ptrdiff_t>(n));
  out.insert(out.end(), ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(least));
  return out;
}

std::vector<Ring> collect_open_rings(const std::vector<Ring>& rings) {
  std::vector<Ring> out;
  out.reserve(rings.size());
  for (const Ring& ring : rings) out.push_back(open_ring_from_least(ring));
  return out;
}

namespace {

// A NaN would otherwise compare equal to every number, and the sorts built on this would lose a
// consistent order. Here -0 equals 0, although the choice of a start point tells them apart.
int compare_coordinate(double a, double b) {
  check(!std::isnan(a) && !std::isnan(b), "NaN coordinate in a ring comparison");
  return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace

int ring_order(const Ring& a, const Ring& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < n; ++k) {
    if (int c = compare_coordinate(a[k].x, b[k].x)) return c;
    if (int c = compare_coordinate(a[k].y, b[k].y)) return c;
  }
  return a.size() < b.size() ? -1 : b.size() < a.size() ? 1 : 0;
}

std::vector<Ring> canonical_rings(const PolygonWithHoles& polygon) {
  // Direction is settled before the rings are opened, because reversing a ring afterwards would
  // move its least point away from the front.
  PolygonWithHoles p =
      new_polygon(ring_with_winding(polygon.outline, Winding::CounterClockwise),
                  orient_rings(polygon.holes, Winding::Clockwise));
  std::vector<Ring> holes = collect_open_rings(p.holes);
  // Sorted only after rotation, so the order of the holes does not depend on which point each one
  // happened to start with.
  std::stable_sort(holes.begin(), holes.end(),
                   [](const Ring& a, const Ring& b) { return ring_order(a, b) < 0; });
  std::vector<Ring> out;
  out.reserve(holes.size() + 1);
  out.push_back(open_ring_from_least(p.outline));
  std::move(holes.begin(), holes.end(), std::back_inserter(out));
  return out;
}

// An empty outline keeps its place as an empty entry, so position i here always belongs to polygon
// i; the indexes built from this list rely on that.
std::vector<std::optional<Rectangle>> exterior_bounds(const std::vector<PolygonWithHoles>& polygons) {
  std::vector<std::optional<Rectangle>> out;
  out.reserve(polygons.size());
  for (const PolygonWithHoles& p : polygons) out.push_back(ring_bounds(p.outline));
  return out;
}

}  // namespace velmo::floor
