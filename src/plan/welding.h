// Merging end points that lie within POINT_TOL of each other into shared welded points.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/space.h"
#include "plan/spatial_hash.h"
#include "platform/large_allocation.h"

namespace velmo::plan {

using geometry::Point3;
using geometry::POINT_TOL;

struct PointWelder {
  LargeVector<Point3> points;  // a welded point's index is its position; it never moves
  SpatialHash hash{POINT_TOL};
};

// The index of the welded point that stands for `p`: the first coincident one in the 27-cell
// visit order, or `p` itself as a new welded point. Welding does not chain.
std::uint64_t weld_point(PointWelder& welder, const Point3& p);
// The same, with p's key in the welder's hash already made.
std::uint64_t weld_point(PointWelder& welder, const Point3& p, const CellKey& key);

}  // namespace velmo::plan
