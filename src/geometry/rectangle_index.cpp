#include "geometry/rectangle_index.h"

#include <algorithm>
#include <cmath>

#include "geometry/predicates.h"

namespace velmo::geometry {
namespace {

// Below this many rectangles a walk over the list costs less than the cells.
constexpr std::size_t kFewest = 8;

bool has_nan(const Rectangle& r) {
  return std::isnan(r[0]) || std::isnan(r[1]) || std::isnan(r[2]) || std::isnan(r[3]);
}

std::vector<std::optional<Rectangle>> all_present(const std::vector<Rectangle>& rectangles) {
  return {rectangles.begin(), rectangles.end()};
}

}  // namespace

RectangleIndex::RectangleIndex(const std::vector<Rectangle>& rectangles)
    : RectangleIndex(all_present(rectangles)) {}

RectangleIndex::RectangleIndex(std::vector<std::optional<Rectangle>> rectangles)
    : rectangles_(std::move(rectangles)) {
  std::optional<Rectangle> extent;
  for (const auto& r : rectangles_)
    if (r && !has_nan(*r)) extent = extent ? bounds_union(*extent, *r) : *r;
  if (rectangles_.size() < kFewest || !extent) {
    for (std::size_t k = 0; k < rectangles_.size(); ++k)
      if (rectangles_[k]) everywhere_.push_back(k);
    return;
  }
  extent_ = *extent;
  side_ = static_cast<std::size_t>(std::sqrt(static_cast<double>(rectangles_.size()))) + 1;
  cells_.resize(side_ * side_);
  for (std::size_t k = 0; k < rectangles_.size(); ++k) {
    if (!rectangles_[k]) continue;
    const auto [x0, y0, x1, y1] = cell_range(*rectangles_[k]);
    if (has_nan(*rectangles_[k]) || (x1 - x0 + 1) * (y1 - y0 + 1) > 4 * side_) {
      everywhere_.push_back(k);
      continue;
    }
    for (std::size_t y = y0; y <= y1; ++y)
      for (std::size_t x = x0; x <= x1; ++x) cells_[y * side_ + x].push_back(k);
  }
}

void RectangleIndex::query(const Rectangle& r, std::vector<std::size_t>& out) const {
  out.clear();
  if (cells_.empty() || has_nan(r)) {
    // A NaN query overlaps everything; so does a list without cells need the whole walk.
    for (std::size_t k = 0; k < rectangles_.size(); ++k)
      if (rectangles_[k] && bounds_overlap(*rectangles_[k], r)) out.push_back(k);
    return;
  }
  const auto [x0, y0, x1, y1] = cell_range(r);
  for (std::size_t y = y0; y <= y1; ++y)
    for (std::size_t x = x0; x <= x1; ++x) {
      const auto& cell = cells_[y * side_ + x];
      out.insert(out.end(), cell.begin(), cell.end());
    }
  out.insert(out.end(), everywhere_.begin(), everywhere_.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  std::erase_if(out, [&](std::size_t k) { return !bounds_overlap(*rectangles_[k], r); });
}

// Cells are monotone in each coordinate, so rectangles that overlap share a cell; the range runs
// from the lesser cell to the greater, so that a rectangle given with min and max swapped is
// found wherever bounds_overlap finds it. An extent of zero size, or one so wide that its size
// overflows, sends everything to the first cell.
std::array<std::size_t, 4> RectangleIndex::cell_range(const Rectangle& r) const {
  const auto cell = [this](double v, double lo, double hi) {
    const double t = (v - lo) / (hi - lo) * static_cast<double>(side_);
    if (!(t > 0)) return std::size_t{0};
    return std::min(static_cast<std::size_t>(std::fmin(t, 1e18)), side_ - 1);
  };
  const std::size_t ax = cell(r[0], extent_[0], extent_[2]), bx = cell(r[2], extent_[0], extent_[2]);
  const std::size_t ay = cell(r[1], extent_[1], extent_[3]), by = cell(r[3], extent_[1], extent_[3]);
  return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

}  // namespace velmo::geometry
