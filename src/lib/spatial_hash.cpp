/*
 * Divides a point's coordinates by the spacing s and floors them, giving the integer grid cell
 * that holds the point.
 */
#include "lib/spatial_hash.h"

#include <cmath>

namespace velmo::plan {
namespace {

// NaN goes to cell 0 and out-of-range values clamp to the end cells, because casting either is
// undefined.
std::int64_t saturating_cell(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
  if (v < -0x1p63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

}  // namespace

CellKey cell_key(const Point3& p, double s) {
  return {saturating_cell(std::floor(p.x / s)), saturating_cell(std::floor(p.y / s)),
          saturating_cell(std::floor(p.z / s))};
}

}  // namespace velmo::plan
