// Plan geometry values shared by the floor records, the predicates and the polygon engine.
#pragma once

#include <array>
#include <vector>

namespace velmo::floor {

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

}  // namespace velmo::floor
