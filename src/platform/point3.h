// The space point and its distance, shared by the plan-geometry core and the change comparison.
#pragma once

#include <cmath>

namespace velmo {

struct Point3 {
  double x;
  double y;
  double z;
};

// The plan distance first, then the height: the nesting decides the last bit, so keep it.
inline double point_distance(const Point3& p, const Point3& q) {
  return std::hypot(std::hypot(p.x - q.x, p.y - q.y), p.z - q.z);
}

}  // namespace velmo
