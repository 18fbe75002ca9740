// Space points and segments of drawn plan geometry, and the one point tolerance they share.
#pragma once

#include <cmath>

namespace velmo::plan {

// 3 mm in feet: drawn end points closer than this are one point.
inline constexpr double POINT_TOL = 0.00984251968503937;

struct Point3 {
  double x;
  double y;
  double z;
};

struct SpaceSegment {
  Point3 start;
  Point3 end;
};

// The plan distance first, then the height: the nesting decides the last bit, so keep it.
inline double point_distance(const Point3& p, const Point3& q) {
  return std::hypot(std::hypot(p.x - q.x, p.y - q.y), p.z - q.z);
}

// A NaN distance never coincides.
inline bool coincide(const Point3& p, const Point3& q) { return point_distance(p, q) <= POINT_TOL; }

}  // namespace velmo::plan
