// Duplicate flags of vertical candidate columns against the axes of existing columns, which may
// lean: a column duplicates an axis when its plan point lies within 15 mm of the plan projection
// of the part of the axis inside the column's height range.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "plan/spatial_hash.h"
#include "platform/failure.h"
#include "velmo_core.h"

namespace velmo::plan {
namespace {

// 15 mm in feet.
constexpr double COLUMN_MATCH_DIST = 0.049212598425196846;
// Heights in common of this much or less are no overlap.
constexpr double MIN_Z_OVERLAP = 1e-7;

struct ColumnSpan {
  double x, y, z_bottom, z_top;
};

struct ColumnAxis {
  double x0, y0, z0, x1, y1, z1;
};

// t within [lo, hi] by the two comparisons alone, so a NaN t stays NaN.
double clamp_into(double t, double lo, double hi) {
  if (t < lo) return lo;
  if (t > hi) return hi;
  return t;
}

bool axis_matches(const ColumnSpan& c, const ColumnAxis& a) {
  // fmax and fmin take the other operand when one is NaN.
  const double lo = std::fmax(c.z_bottom, a.z0);
  const double hi = std::fmin(c.z_top, a.z1);
  if (hi - lo <= MIN_Z_OVERLAP) return false;  // a NaN overlap goes on to the plan test
  const double dx = a.x1 - a.x0;
  const double dy = a.y1 - a.y0;
  const double s = dx * dx + dy * dy;
  double u = 0;  // a vertical axis: its base point
  if (s != 0) {
    const double tlo = (lo - a.z0) / (a.z1 - a.z0);
    const double thi = (hi - a.z0) / (a.z1 - a.z0);
    const double t = ((c.x - a.x0) * dx + (c.y - a.y0) * dy) / s;
    // A range that is no ordered pair of numbers comes only from NaN or infinite heights, or a
    // height difference that overflows; which part of the axis the column spans is unknown
    // then, so the whole axis counts, never more than an ordered range could give.
    u = tlo <= thi ? clamp_into(t, tlo, thi) : clamp_into(t, 0, 1);
  }
  return std::hypot((c.x - a.x0) - dx * u, (c.y - a.y0) - dy * u) <= COLUMN_MATCH_DIST;
}

ColumnSpan column_span(const double* records, std::size_t i) {
  const double* r = records + 4 * i;
  return {r[0], r[1], r[2], r[3]};
}

ColumnAxis column_axis(const double* records, std::size_t j) {
  const double* r = records + 6 * j;
  return {r[0], r[1], r[2], r[3], r[4], r[5]};
}

// The axes filed by plan cells. A column that matches an axis lies within 15 mm (and a rounding)
// of a point of the axis's plan extent, so with cells three times that wide, an axis filed under
// every cell of its plan bounding box is found among the 27 cells around the column's. Which axis
// matches first makes no difference to a flag, so the search order is free.
class AxisIndex {
 public:
  AxisIndex(const double* axes, std::size_t m) : axes_(axes) {
    hash_.reserve(m);
    for (std::size_t j = 0; j < m; ++j) {
      const ColumnAxis a = column_axis(axes, j);
      if (!(indexable(a.x0, a.y0) && indexable(a.x1, a.y1))) {
        unfiled_.push_back(j);
        continue;
      }
      const CellKey lo = hash_.key_of({std::fmin(a.x0, a.x1), std::fmin(a.y0, a.y1), 0});
      const CellKey hi = hash_.key_of({std::fmax(a.x0, a.x1), std::fmax(a.y0, a.y1), 0});
      // Each side first, so that the product of two long sides cannot overflow.
      const std::int64_t wi = hi.i - lo.i + 1, wj = hi.j - lo.j + 1;
      if (wi > kMaxCells || wj > kMaxCells || wi * wj > kMaxCells) {
        unfiled_.push_back(j);
        continue;
      }
      for (std::int64_t ci = lo.i; ci <= hi.i; ++ci)
        for (std::int64_t cj = lo.j; cj <= hi.j; ++cj) hash_.insert({ci, cj, 0}, j);
    }
  }

  bool has_match(const ColumnSpan& c, std::size_t m) const {
    const auto matches = [&](std::uint64_t j) { return axis_matches(c, column_axis(axes_, j)); };
    if (!indexable(c.x, c.y)) {
      for (std::size_t j = 0; j < m; ++j)
        if (matches(j)) return true;
      return false;
    }
    if (hash_.visit_near(hash_.key_of({c.x, c.y, 0}), matches)) return true;
    for (std::uint64_t j : unfiled_)
      if (matches(j)) return true;
    return false;
  }

 private:
  static constexpr double kCellSize = 3 * COLUMN_MATCH_DIST;
  // An axis whose plan box covers more cells is tested against every column instead.
  static constexpr std::int64_t kMaxCells = 64;
  // Beyond this magnitude the rounding of the distance test could approach the cells' margin
  // (and NaN or infinite coordinates have no cell): such axes and columns are tested one by one.
  static bool indexable(double x, double y) { return std::fabs(x) <= 1e12 && std::fabs(y) <= 1e12; }

  const double* axes_;
  SpatialHash hash_{kCellSize};
  std::vector<std::uint64_t> unfiled_;  // axes tested against every column
};

}  // namespace
}  // namespace velmo::plan

extern "C" void velmo_column_duplicates(const double* columns, std::size_t n, const double* axes,
                                        std::size_t m, std::uint8_t* flags) {
  using namespace velmo::plan;
  if (n == 0) return;
  if (m == 0) {
    std::memset(flags, 0, n);  // nothing to read, not even the columns
    return;
  }
  velmo::run_guarded(false, [&] {
    // Built whole before the first flag is written, so a failed allocation writes none.
    const AxisIndex index(axes, m);
    for (std::size_t i = 0; i < n; ++i)
      flags[i] = index.has_match(column_span(columns, i), m) ? 1 : 0;
    return true;
  });
}
