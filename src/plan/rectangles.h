// Recognising four corners as a level rectangle, and finding rectangles drawn as loose lines.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "geometry/space.h"
#include "platform/large_allocation.h"

namespace velmo::plan {

using geometry::Point3;
using geometry::SpaceSegment;

struct OutlineRecord {
  double cx;
  double cy;
  double length;  // the side chosen as long side
  double width;
  double angle;   // direction of the length edge in plan, folded into [0, pi)
  double circle;  // 0.0 rectangle, 1.0 circle
};

struct PlanVector {
  double dx;
  double dy;
};

// Edge k runs from corner k to corner (k + 1) mod 4.
std::array<PlanVector, 4> rectangle_edges(std::span<const Point3, 4> corners);

// The rectangle that exactly four level corners with equal opposite sides and right corners
// make; none for anything else.
std::optional<OutlineRecord> fit_rectangle(std::span<const Point3> points);

struct RectangleLoop {
  std::array<Point3, 4> corners;  // welded points a, b, c, d in loop order; a has the lowest index
  OutlineRecord outline;
};

using RectangleLoops = LargeVector<RectangleLoop>;

// Welds the segments' ends, and gives every loop of four segments between welded points that
// `fit_rectangle` accepts, once. The order of the loops is not part of the result.
RectangleLoops find_rectangles(std::span<const SpaceSegment> segments);

}  // namespace velmo::plan
