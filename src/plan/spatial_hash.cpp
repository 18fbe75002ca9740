#include "plan/spatial_hash.h"

#include <cmath>

namespace velmo::plan {

using geometry::Point3;
namespace {

// floor(q) converted with saturation, NaN giving 0. Truncation corrected downwards is floor
// exactly (a q that is not an integer is below 2^52 in magnitude) and much cheaper than a call.
std::int64_t floor_cell(double q) {
  if (std::isnan(q)) return 0;
  if (q >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
  if (q < -0x1p63) return std::numeric_limits<std::int64_t>::min();
  auto t = static_cast<std::int64_t>(q);
  if (static_cast<double>(t) > q) --t;
  return t;
}

}  // namespace

CellKey cell_key(const Point3& p, double s) {
  return {floor_cell(p.x / s), floor_cell(p.y / s), floor_cell(p.z / s)};
}

}  // namespace velmo::plan
