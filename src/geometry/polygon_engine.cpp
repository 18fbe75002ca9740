#include "geometry/polygon_engine.h"

#include <cmath>
#include <span>

#include <polyclipping/clipper.hpp>

#include "geometry/predicates.h"
#include "platform/failure.h"

namespace velmo::geometry {
namespace {

namespace cl = ClipperLib;

// 51 bits leave products and sums of grid coordinates exact in the engine's 128-bit arithmetic
// and a margin of two below the largest integer a double holds exactly.
constexpr int kGridBits = 51;
// Coordinates within the covered magnitude stay below 2^51; this leaves room for rounding and
// keeps the exact area below in range.
constexpr double kLargestGridValue = 0x1p52;

cl::cInt to_grid(double v, double scale) {
  const double g = std::nearbyint(v * scale);
  check(std::fabs(g) <= kLargestGridValue, "coordinate outside the polygon engine's grid");
  return static_cast<cl::cInt>(g);
}

cl::Path to_path(const Ring& ring, double scale) {
  cl::Path path;
  path.reserve(ring.size());
  for (const Point& p : ring) path.push_back({to_grid(p.x, scale), to_grid(p.y, scale)});
  return path;
}

Ring to_ring(const cl::Path& path, double step) {
  Ring ring;
  ring.reserve(path.size() + 1);
  for (const cl::IntPoint& p : path)
    ring.push_back({static_cast<double>(p.X) * step, static_cast<double>(p.Y) * step});
  close_ring(ring);
  return ring;
}

// Positive winding unless the operand's first ring with a winding order runs clockwise.
cl::PolyFillType fill_rule(std::span<const PolygonWithHoles> polygons) {
  for (const PolygonWithHoles& p : polygons) {
    Winding w = ring_winding_order(p.outline);
    for (std::size_t i = 0; w == Winding::None && i < p.holes.size(); ++i)
      w = ring_winding_order(p.holes[i]);
    if (w != Winding::None) return w == Winding::Clockwise ? cl::pftNegative : cl::pftPositive;
  }
  return cl::pftPositive;
}

// False when the engine took no ring: it skips rings that carry no area by themselves.
bool add(cl::Clipper& engine, std::span<const PolygonWithHoles> polygons, cl::PolyType role,
         double scale) {
  bool any = false;
  for (const PolygonWithHoles& p : polygons) {
    any |= engine.AddPath(to_path(p.outline, scale), role, true);
    for (const Ring& hole : p.holes) any |= engine.AddPath(to_path(hole, scale), role, true);
  }
  return any;
}

// `outer` holds `inner` whole.
bool holds(const Rectangle& outer, const Rectangle& inner) {
  return outer[0] <= inner[0] && outer[1] <= inner[1] && inner[2] <= outer[2] &&
         inner[3] <= outer[3];
}

// Whether `hole` lies inside `outline`, judged at its first vertex off the outline's boundary; a
// hole all on the boundary counts as inside.
bool holds_hole(const Ring& outline, const Ring& hole) {
  for (const Point& p : hole) {
    const int c = ring_contains(outline, p);
    if (c >= 0) return c == 1;
  }
  return true;
}

// The sign of a path's area, exact: relative to its first point, grid coordinates of 52 bits
// give terms of 107 bits, and 2^19 of them still fit 128 bits. The engine's own area is a
// double, and the winding at the least vertex misjudges rings that touch themselves there.
int area_sign(const cl::Path& path) {
  if (path.size() >= (std::size_t{1} << 19)) return cl::Orientation(path) ? 1 : -1;
  const __int128 ox = path[0].X, oy = path[0].Y;
  __int128 twice_area = 0;
  for (std::size_t i = 1; i + 1 < path.size(); ++i) {
    const __int128 ax = path[i].X - ox, ay = path[i].Y - oy;
    const __int128 bx = path[i + 1].X - ox, by = path[i + 1].Y - oy;
    twice_area += ax * by - ay * bx;
  }
  return (twice_area > 0) - (twice_area < 0);
}

// Flat output, outlines counter-clockwise and holes clockwise, grouped here: each hole goes to
// the smallest outline holding it. The engine's own tree output re-parents every polygon at each
// split of a ring, which grows with the cube of a bay grid's size.
std::vector<PolygonWithHoles> assemble(const cl::Paths& paths, double step) {
  std::vector<PolygonWithHoles> out;
  std::vector<Rectangle> boxes;
  std::vector<double> areas;
  std::vector<Ring> holes;
  for (const cl::Path& path : paths) {
    if (path.size() < 3) continue;
    const int sign = area_sign(path);
    if (sign == 0) continue;
    Ring ring = to_ring(path, step);
    if (sign > 0) {
      boxes.push_back(*ring_bounds(ring));
      areas.push_back(std::fabs(ring_area(ring)));
      out.push_back({std::move(ring), {}});
    } else {
      holes.push_back(std::move(ring));
    }
  }
  for (Ring& hole : holes) {
    const Rectangle b = *ring_bounds(hole);
    std::size_t owner = out.size();
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (!holds(boxes[i], b) || (owner < out.size() && areas[i] >= areas[owner])) continue;
      if (holds_hole(out[i].outline, hole)) owner = i;
    }
    check(owner < out.size(), "polygon engine returned a hole outside every outline");
    out[owner].holes.push_back(std::move(hole));
  }
  return out;
}

std::vector<PolygonWithHoles> run(cl::ClipType operation,
                                  std::span<const PolygonWithHoles> subject,
                                  std::span<const PolygonWithHoles> clip, const GridScale& grid) {
  cl::Clipper engine;
  // The engine reports an empty subject as a failure; its result is empty whatever the clip.
  if (!add(engine, subject, cl::ptSubject, grid.to_grid())) return {};
  add(engine, clip, cl::ptClip, grid.to_grid());
  cl::Paths paths;
  check(engine.Execute(operation, paths, fill_rule(subject), fill_rule(clip)),
        "polygon engine failed");
  return assemble(paths, grid.step());
}

}  // namespace

GridScale GridScale::covering(double magnitude) {
  check(std::isfinite(magnitude), "grid for a coordinate that is not finite");
  int exponent = 0;
  std::frexp(magnitude, &exponent);  // magnitude < 2^exponent
  const int bits = kGridBits - exponent;
  return GridScale(std::ldexp(1.0, bits), std::ldexp(1.0, -bits));
}

double largest_magnitude(const Ring& ring) {
  double m = 0;
  for (const Point& p : ring) m = std::fmax(m, std::fmax(std::fabs(p.x), std::fabs(p.y)));
  return m;
}

double largest_magnitude(const std::vector<PolygonWithHoles>& polygons) {
  double m = 0;
  for (const PolygonWithHoles& p : polygons) {
    m = std::fmax(m, largest_magnitude(p.outline));
    for (const Ring& hole : p.holes) m = std::fmax(m, largest_magnitude(hole));
  }
  return m;
}

std::vector<PolygonWithHoles> polygon_union(const std::vector<PolygonWithHoles>& polygons,
                                            const GridScale& grid) {
  return run(cl::ctUnion, polygons, {}, grid);
}

std::vector<PolygonWithHoles> polygon_difference(const PolygonWithHoles& polygon,
                                                 const std::vector<PolygonWithHoles>& others,
                                                 const GridScale& grid) {
  return run(cl::ctDifference, {&polygon, 1}, others, grid);
}

std::vector<PolygonWithHoles> polygon_intersection(const PolygonWithHoles& a,
                                                   const PolygonWithHoles& b,
                                                   const GridScale& grid) {
  return run(cl::ctIntersection, {&a, 1}, {&b, 1}, grid);
}

std::vector<PolygonWithHoles> polygon_intersection(const PolygonWithHoles& polygon,
                                                   const std::vector<PolygonWithHoles>& others,
                                                   const GridScale& grid) {
  return run(cl::ctIntersection, {&polygon, 1}, others, grid);
}

}  // namespace velmo::geometry
