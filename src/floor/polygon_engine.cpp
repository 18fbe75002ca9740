#include "floor/polygon_engine.h"

#include <cmath>
#include <span>

#include <polyclipping/clipper.hpp>

#include "floor/predicates.h"
#include "platform/failure.h"

namespace velmo::floor {
namespace {

namespace cl = ClipperLib;

// 51 bits leave products and sums of grid coordinates exact in the engine's 128-bit arithmetic
// and a margin of two below the largest integer a double holds exactly.
constexpr int kGridBits = 51;
// Beyond this the conversion to a 64-bit integer would be undefined.
constexpr double kLargestGridValue = 0x1p62;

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

// Outlines in tree order, each followed by the outlines nested in its holes; iterative, since
// a request may nest rings thousands deep.
void collect(const cl::PolyTree& tree, double step, std::vector<PolygonWithHoles>& out) {
  std::vector<const cl::PolyNode*> pending(tree.Childs.rbegin(), tree.Childs.rend());
  while (!pending.empty()) {
    const cl::PolyNode& outer = *pending.back();
    pending.pop_back();
    PolygonWithHoles polygon{to_ring(outer.Contour, step), {}};
    polygon.holes.reserve(outer.Childs.size());
    for (const cl::PolyNode* hole : outer.Childs)
      polygon.holes.push_back(to_ring(hole->Contour, step));
    out.push_back(std::move(polygon));
    for (auto hole = outer.Childs.rbegin(); hole != outer.Childs.rend(); ++hole)
      pending.insert(pending.end(), (*hole)->Childs.rbegin(), (*hole)->Childs.rend());
  }
}

std::vector<PolygonWithHoles> run(cl::ClipType operation,
                                  std::span<const PolygonWithHoles> subject,
                                  std::span<const PolygonWithHoles> clip, const GridScale& grid) {
  cl::Clipper engine;
  std::vector<PolygonWithHoles> out;
  // The engine reports an empty subject as a failure; its result is empty whatever the clip.
  if (!add(engine, subject, cl::ptSubject, grid.to_grid())) return out;
  add(engine, clip, cl::ptClip, grid.to_grid());
  cl::PolyTree tree;
  check(engine.Execute(operation, tree, fill_rule(subject), fill_rule(clip)),
        "polygon engine failed");
  collect(tree, grid.step(), out);
  return out;
}

}  // namespace

GridScale GridScale::covering(double magnitude) {
  check(std::isfinite(magnitude), "grid for a coordinate that is not finite");
  int exponent = 0;
  std::frexp(magnitude, &exponent);  // magnitude < 2^exponent
  const int bits = kGridBits - exponent;
  return GridScale(std::ldexp(1.0, bits), std::ldexp(1.0, -bits));
}

double largest_magnitude(const std::vector<PolygonWithHoles>& polygons) {
  double m = 0;
  const auto visit = [&m](const Ring& ring) {
    for (const Point& p : ring) m = std::fmax(m, std::fmax(std::fabs(p.x), std::fabs(p.y)));
  };
  for (const PolygonWithHoles& p : polygons) {
    visit(p.outline);
    for (const Ring& hole : p.holes) visit(hole);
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

}  // namespace velmo::floor
