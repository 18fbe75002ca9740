#include "geometry/predicates.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gmpxx.h>

#include "platform/failure.h"

namespace velmo::geometry {
namespace {

int sign_of(double v) { return (v > 0) - (v < 0); }

// Relative error bound of the rounded determinant (differences, products and their difference,
// each rounded once), as derived by Shewchuk for his adaptive orientation predicate.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon() / 2;
constexpr double kOrientationBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
// The bound holds only without underflow; below this the exact path decides.
constexpr double kSmallestTrusted = 0x1p-900;

int exact_orientation(const Point& a, const Point& b, const Point& c) {
  // mpq_class from a finite double is exact.
  const mpq_class ax(a.x), ay(a.y), bx(b.x), by(b.y), cx(c.x), cy(c.y);
  const mpq_class det = (ax - cx) * (by - cy) - (ay - cy) * (bx - cx);
  return sgn(det);
}

}  // namespace

int orientation(const Point& a, const Point& b, const Point& c) {
  const double l1 = a.x - c.x, l2 = b.y - c.y, r1 = a.y - c.y, r2 = b.x - c.x;
  // A rounded difference is zero exactly when the operands are equal and otherwise keeps the
  // sign of the exact one, so the signs of the two products are exact; only when both have the
  // same strict sign does their magnitude matter. Axis-aligned input mostly ends here.
  const int sl = sign_of(l1) * sign_of(l2), sr = sign_of(r1) * sign_of(r2);
  if (sl != sr) return sl > sr ? 1 : -1;
  if (sl == 0) return 0;
  const double left = l1 * l2, right = r1 * r2, det = left - right;
  const double magnitude = std::fabs(left) + std::fabs(right);
  const double bound = kOrientationBound * magnitude;
  if (std::isfinite(magnitude) && std::fabs(left) >= kSmallestTrusted &&
      std::fabs(right) >= kSmallestTrusted) {
    if (det > bound) return 1;
    if (-det > bound) return -1;
  }
  check(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y) &&
            std::isfinite(c.x) && std::isfinite(c.y),
        "orientation of a point that is not finite");
  return exact_orientation(a, b, c);
}

void close_ring(Ring& ring) {
  if (!ring.empty() && !same_point(ring.front(), ring.back())) ring.push_back(ring.front());
}

PolygonWithHoles new_polygon(Ring outline, std::vector<Ring> holes) {
  close_ring(outline);
  for (Ring& hole : holes) close_ring(hole);
  return {std::move(outline), std::move(holes)};
}

Winding ring_winding_order(const Ring& ring) {
  const std::size_t n = ring.size();
  if (n < 4 || !is_closed(ring)) return Winding::None;
  std::size_t least = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point& p = ring[i];
    check(!std::isnan(p.x) && !std::isnan(p.y), "NaN coordinate in a ring's winding order");
    const Point& m = ring[least];
    if (p.x < m.x || (p.x == m.x && p.y < m.y)) least = i;
  }
  const Point& m = ring[least];
  std::size_t next = least;
  do {
    next = next + 1 == n ? 0 : next + 1;
  } while (next != least && same_point(ring[next], m));
  if (next == least) return Winding::None;
  std::size_t prev = least;
  do {
    prev = prev == 0 ? n - 1 : prev - 1;
  } while (same_point(ring[prev], m));
  const int s = orientation(ring[prev], m, ring[next]);
  return s > 0 ? Winding::CounterClockwise : s < 0 ? Winding::Clockwise : Winding::None;
}

Ring ring_with_winding(Ring ring, Winding wanted) {
  const Winding w = ring_winding_order(ring);
  if (w != Winding::None && w != wanted) std::reverse(ring.begin(), ring.end());
  return ring;
}

std::optional<Rectangle> ring_bounds(const Ring& ring) {
  if (ring.empty()) return std::nullopt;
  Rectangle r{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
  for (std::size_t i = 1; i < ring.size(); ++i) {
    const Point& p = ring[i];
    if (p.x > r[2]) r[2] = p.x;
    else if (p.x < r[0]) r[0] = p.x;
    if (p.y > r[3]) r[3] = p.y;
    else if (p.y < r[1]) r[1] = p.y;
  }
  return r;
}

double ring_area(const Ring& ring) {
  const std::size_t n = ring.size();
  if (n < 3 || !is_closed(ring)) return 0;
  const Point& o = ring[0];
  double s = 0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    s += (ring[i].x - o.x) * (ring[i + 1].y - o.y) - (ring[i].y - o.y) * (ring[i + 1].x - o.x);
  }
  return 0.5 * s;
}

double polygon_signed_area(const PolygonWithHoles& polygon) {
  double area = ring_area(polygon.outline);
  for (const Ring& hole : polygon.holes) area -= std::fabs(ring_area(hole));
  return area;
}

double polygon_unsigned_area(const PolygonWithHoles& polygon) {
  double holes = 0;
  for (const Ring& hole : polygon.holes) holes += std::fabs(ring_area(hole));
  return std::fabs(std::fabs(ring_area(polygon.outline)) - holes);
}

namespace {

// q lies in the closed box of p0p1; with a zero orientation it then lies on the segment.
bool in_box(const Point& p0, const Point& p1, const Point& q) {
  return std::min(p0.x, p1.x) <= q.x && q.x <= std::max(p0.x, p1.x) &&
         std::min(p0.y, p1.y) <= q.y && q.y <= std::max(p0.y, p1.y);
}

bool boxes_apart(const Point& p0, const Point& p1, const Point& q0, const Point& q1) {
  return std::max(p0.x, p1.x) < std::min(q0.x, q1.x) ||
         std::max(q0.x, q1.x) < std::min(p0.x, p1.x) ||
         std::max(p0.y, p1.y) < std::min(q0.y, q1.y) || std::max(q0.y, q1.y) < std::min(p0.y, p1.y);
}

// Every consecutive pair of `ring` against every consecutive pair of `other`; a ring of one
// point is that point, so a point on the other's boundary still counts as contact.
bool rings_touch(const Ring& ring, const Ring& other) {
  const std::size_t n = ring.size() == 1 ? 1 : ring.size() - (ring.size() > 0);
  const std::size_t m = other.size() == 1 ? 1 : other.size() - (other.size() > 0);
  for (std::size_t i = 0; i < n; ++i) {
    const Point& p0 = ring[i];
    const Point& p1 = ring[std::min(i + 1, ring.size() - 1)];
    for (std::size_t j = 0; j < m; ++j) {
      if (segments_intersect(p0, p1, other[j], other[std::min(j + 1, other.size() - 1)]))
        return true;
    }
  }
  return false;
}

bool inside_ring(const Ring& ring, const Point& p) { return ring_contains(ring, p) > 0; }

bool inside_polygon(const PolygonWithHoles& polygon, const Point& p) {
  if (!inside_ring(polygon.outline, p)) return false;
  for (const Ring& hole : polygon.holes)
    if (inside_ring(hole, p)) return false;
  return true;
}

}  // namespace

int ring_contains(const Ring& ring, const Point& p) {
  bool inside = false;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    const Point& u = ring[i];
    const Point& v = ring[i + 1];
    const bool straddles = (u.y > p.y) != (v.y > p.y);
    if (!straddles && !(u.y == p.y || v.y == p.y)) continue;
    const int s = orientation(u, v, p);
    if (s == 0 && in_box(u, v, p)) return -1;
    // Crossing number of a ray towards +x: p lies left of an upward edge or right of a
    // downward one that straddles its line.
    if (straddles && (v.y > u.y ? s > 0 : s < 0)) inside = !inside;
  }
  return inside ? 1 : 0;
}

bool segments_intersect(const Point& p0, const Point& p1, const Point& q0, const Point& q1) {
  if (boxes_apart(p0, p1, q0, q1)) return false;
  const int o1 = orientation(p0, p1, q0), o2 = orientation(p0, p1, q1);
  const int o3 = orientation(q0, q1, p0), o4 = orientation(q0, q1, p1);
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  return (o1 == 0 && in_box(p0, p1, q0)) || (o2 == 0 && in_box(p0, p1, q1)) ||
         (o3 == 0 && in_box(q0, q1, p0)) || (o4 == 0 && in_box(q0, q1, p1));
}

bool line_strings_intersect(const Ring& a, const Ring& b) { return rings_touch(a, b); }

bool polygons_intersect(const PolygonWithHoles& a, const PolygonWithHoles& b) {
  if (a.outline.empty() || b.outline.empty()) return false;
  const auto rings_of = [](const PolygonWithHoles& p, auto&& visit) {
    if (visit(p.outline)) return true;
    for (const Ring& hole : p.holes)
      if (visit(hole)) return true;
    return false;
  };
  const bool boundaries_meet = rings_of(a, [&](const Ring& ra) {
    return rings_of(b, [&](const Ring& rb) { return rings_touch(ra, rb); });
  });
  if (boundaries_meet) return true;
  // Without boundary contact one region can only hold the other's outline whole.
  return inside_polygon(b, a.outline.front()) || inside_polygon(a, b.outline.front());
}

}  // namespace velmo::geometry
