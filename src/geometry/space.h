// Space points and segments, their distance and the point tolerance test.
#pragma once

#include <cmath>

#include "geometry/units.h"

namespace velmo::geometry {

struct Point3 {
  double x;
  double y;
  double z;
};

// x0, y0, z0, x1, y1, z1 as given; its ends are never swapped.
struct SpaceSegment {
  Point3 start;
  Point3 end;
};

// The plan distance first, then the height: the nesting decides the last bit, so keep it.
inline double point_distance(const Point3& p, const Point3& q) {
  return std::hypot(std::hypot(p.x - q.x, p.y - q.y), p.z - q.z);
}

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

}  // namespace velmo::geometry
