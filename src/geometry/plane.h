// Plan points, rings, polygons, rectangles and segments.
#pragma once

#include <array>
#include <vector>

namespace velmo::geometry {

struct Point {
  double x;
  double y;
};
using Ring = std::vector<Point>;

// An outline and its holes; every ring closed (last point repeats the first) or empty.
struct PolygonWithHoles {
  Ring outline;
  std::vector<Ring> holes;
};

// min x, min y, max x, max y as meant; stored as given.
using Rectangle = std::array<double, 4>;

// x0, y0, x1, y1.
using PlanSegment = std::array<double, 4>;

}  // namespace velmo::geometry
