#include "inspector/inspector_bounds.h"

#include <cstring>

#include "geometry/box.h"
#include "velmo_core.h"

namespace velmo::inspector {

using geometry::BOX_TRIANGLES;
using geometry::Point3;

namespace {

struct FloatPoint3 {
  float x;
  float y;
  float z;
};
static_assert(sizeof(FloatPoint3) == 3 * sizeof(float));

// The least min and the greatest max per axis, as given: the widening comes only after centring.
Point3 inspector_centre(const double* boxes, std::size_t count) {
  geometry::Extent extent;
  for (std::size_t i = 0; i < count; ++i) {
    const double* b = boxes + 6 * i;
    extent.take_low(b[0], b[1], b[2]);
    extent.take_high(b[3], b[4], b[5]);
  }
  return extent.centre();
}

// Centred in double precision before rounding, so a small box far from the origin keeps its size.
// The least extent is added in single precision: past 2048 ft from the centre the float spacing
// swallows it and a flat box stays flat, which the viewer tolerates.
void write_box_vertices(const double* b, const Point3& c, float* out) {
  const FloatPoint3 lo{static_cast<float>(b[0] - c.x), static_cast<float>(b[1] - c.y),
                       static_cast<float>(b[2] - c.z)};
  const FloatPoint3 hi{geometry::greater_of(static_cast<float>(b[3] - c.x), lo.x + BOX_MIN_EXTENT),
                       geometry::greater_of(static_cast<float>(b[4] - c.y), lo.y + BOX_MIN_EXTENT),
                       geometry::greater_of(static_cast<float>(b[5] - c.z), lo.z + BOX_MIN_EXTENT)};
  const auto corners = geometry::box_corners(lo, hi);
  std::memcpy(out, corners.data(), sizeof corners);
}

}  // namespace

void inspector_box_indices(std::size_t box, std::uint32_t* out) {
  const auto first = static_cast<std::uint32_t>(8 * box);
  for (std::size_t j = 0; j < BOX_TRIANGLES.size(); ++j) out[j] = BOX_TRIANGLES[j] + first;
}

}  // namespace velmo::inspector

extern "C" VELMO_API void velmo_inspector_bounds(const double* boxes, size_t count, float* vertices,
                                                 uint32_t* indices) {
  using namespace velmo::inspector;
  if (boxes == nullptr || vertices == nullptr || indices == nullptr) return;
  if (count == 0 || count > MAX_INSPECTOR_BOXES) return;
  const velmo::geometry::Point3 centre = inspector_centre(boxes, count);
  for (std::size_t i = 0; i < count; ++i) {
    write_box_vertices(boxes + 6 * i, centre, vertices + BOX_CORNER_FLOATS * i);
    inspector_box_indices(i, indices + BOX_INDEX_COUNT * i);
  }
}
