// Cleaning drawn point chains before they are read as lines, loops or outlines.
#pragma once

#include <vector>

#include "geometry/space.h"

namespace velmo::plan {

using geometry::Point3;
using geometry::POINT_TOL;

// Drops every point within POINT_TOL of the last point kept before it.
void dedup_close_points(std::vector<Point3>& points);

// Cuts a closed loop (its closing point already removed) that was traced several times over down
// to one pass; any other loop stays as it is.
void collapse_repeated_loop(std::vector<Point3>& points);

}  // namespace velmo::plan
