/*
 * Searches the hash for a coincident welded point and files a new one only on a miss, so results
 * depend on arrival order.
 */
#include "plan/welding.h"

namespace velmo::plan {

using geometry::Point3;
using geometry::coincide;

std::uint64_t weld_point(PointWelder& welder, const Point3& p) {
  return weld_point(welder, p, welder.hash.key_of(p));
}

std::uint64_t weld_point(PointWelder& welder, const Point3& p, const CellKey& key) {
  if (const auto found = welder.hash.first_near(
          key, [&](std::uint64_t index) { return coincide(welder.points[index], p); }))
    return *found;
  const std::uint64_t index = welder.points.size();
  // Stored before it is filed: if this allocation throws, the hash holds no index past the end of
  // the points.
  welder.points.push_back(p);
  welder.hash.insert(key, index);
  return index;
}

}  // namespace velmo::plan
