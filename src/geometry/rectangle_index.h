// A uniform grid of cells over a list of rectangles, so that a query meets only the rectangles
// near it instead of walking the whole list.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "geometry/plane.h"

namespace velmo::geometry {

class RectangleIndex {
 public:
  // A position without a rectangle takes part in no query.
  explicit RectangleIndex(std::vector<std::optional<Rectangle>> rectangles);
  explicit RectangleIndex(const std::vector<Rectangle>& rectangles);

  // The positions of the rectangles that overlap `r` as bounds_overlap decides it, ascending:
  // exactly those a walk over the whole list would find, in the same order.
  void query(const Rectangle& r, std::vector<std::size_t>& out) const;

 private:
  std::array<std::size_t, 4> cell_range(const Rectangle& r) const;

  std::vector<std::optional<Rectangle>> rectangles_;
  Rectangle extent_{};
  std::size_t side_ = 0;
  std::vector<std::vector<std::size_t>> cells_;
  // Offered to every query: rectangles spanning very many cells, those with a NaN coordinate
  // (which overlap everything), and all of a list too short to be worth cells.
  std::vector<std::size_t> everywhere_;
};

}  // namespace velmo::geometry
