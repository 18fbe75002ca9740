// Boolean operations on plan polygons, on an integer grid.
//
// Coordinates go to integers and back through a power-of-two scale, so scaling is exact in
// double and every coordinate on the grid survives the round trip bit for bit. The grid is
// anchored at the origin and one scale serves a whole request: outputs fed back into later
// operations land on the same grid points and never drift, and coordinates that are multiples of
// the grid step (integers, halves, quarters ... of a foot) come back exactly as given.
//
// Choices left to the engine and made here: collinear vertices are removed, rings start wherever
// the engine starts them, and polygons come in the engine's order of their outlines, each with
// its holes in the engine's order; an outline inside a hole is a polygon of its own. Every
// returned ring is closed; outlines run counter-clockwise and holes clockwise.
#pragma once

#include <vector>

#include "geometry/plane.h"

namespace velmo::geometry {

class GridScale {
 public:
  // The finest power-of-two grid on which every coordinate of magnitude up to `magnitude` keeps
  // 51 bits: about 5e-10 ft for coordinates up to a million feet, well inside the engine's
  // integer range.
  static GridScale covering(double magnitude);

  double to_grid() const { return to_grid_; }
  double step() const { return step_; }

 private:
  GridScale(double to_grid, double step) : to_grid_(to_grid), step_(step) {}
  double to_grid_;
  double step_;
};

// The largest |x| or |y| over the points, 0 when there is none.
double largest_magnitude(const Ring& ring);
double largest_magnitude(const std::vector<PolygonWithHoles>& polygons);

// Points inside count when the windings of all rings around them sum above zero; when the first
// ring of an operand that has a winding order runs clockwise, that operand counts sums below
// zero instead.
std::vector<PolygonWithHoles> polygon_union(const std::vector<PolygonWithHoles>& polygons,
                                            const GridScale& grid);
std::vector<PolygonWithHoles> polygon_difference(const PolygonWithHoles& polygon,
                                                 const std::vector<PolygonWithHoles>& others,
                                                 const GridScale& grid);
std::vector<PolygonWithHoles> polygon_intersection(const PolygonWithHoles& a,
                                                   const PolygonWithHoles& b,
                                                   const GridScale& grid);
std::vector<PolygonWithHoles> polygon_intersection(const PolygonWithHoles& polygon,
                                                   const std::vector<PolygonWithHoles>& others,
                                                   const GridScale& grid);

}  // namespace velmo::geometry
