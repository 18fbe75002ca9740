// Space points and segments of drawn plan geometry, and the one point tolerance they share.
#pragma once

#include <cmath>

#include "platform/point3.h"

namespace velmo::plan {

using velmo::point_distance;
using velmo::Point3;

// 3 mm in feet: drawn end points closer than this are one point.
inline constexpr double POINT_TOL = 0.00984251968503937;

struct SpaceSegment {
  Point3 start;
  Point3 end;
};

// point_distance(p, q) <= POINT_TOL, a NaN distance never coinciding. The sum of squares settles
// every pair more than a relative 1e-9 away from the tolerance (its rounding error and that of
// hypot are below 1e-15), so hypot, which is slow, decides only the pairs near it.
inline bool coincide(const Point3& p, const Point3& q) {
  const double dx = p.x - q.x;
  const double dy = p.y - q.y;
  const double dz = p.z - q.z;
  const double d2 = dx * dx + dy * dy + dz * dz;
  constexpr double kTol2 = POINT_TOL * POINT_TOL;
  if (d2 < kTol2 * (1 - 1e-9)) return true;
  if (d2 > kTol2 * (1 + 1e-9)) return false;
  return std::hypot(std::hypot(dx, dy), dz) <= POINT_TOL;
}

}  // namespace velmo::plan
