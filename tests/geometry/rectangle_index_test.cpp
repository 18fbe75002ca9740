#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "geometry/predicates.h"
#include "geometry/rectangle_index.h"

namespace velmo::geometry {
namespace {

std::vector<std::size_t> walk(const std::vector<std::optional<Rectangle>>& rectangles,
                              const Rectangle& r) {
  std::vector<std::size_t> found;
  for (std::size_t k = 0; k < rectangles.size(); ++k)
    if (rectangles[k] && bounds_overlap(*rectangles[k], r)) found.push_back(k);
  return found;
}

// The index finds what a walk over the list finds, in the same order, whatever the rectangles:
// small and large, touching, absent, min and max swapped, NaN and huge coordinates, lists too
// short for cells.
TEST(RectangleIndex, FindsWhatAWalkFinds) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  std::mt19937 random(11);
  std::uniform_real_distribution<double> at(-100, 100), size(0, 30);
  const auto some_rectangle = [&](int kind) -> std::optional<Rectangle> {
    const double x = std::round(at(random)), y = std::round(at(random));
    switch (kind) {
      case 0: return std::nullopt;
      case 1: return Rectangle{x + size(random), y, x, y + size(random)};  // x swapped
      case 2: {
        Rectangle r{x, y, x + 1, y + 1};
        r[random() % 4] = kNaN;
        return r;
      }
      case 3: return Rectangle{-1e308, y, 1e308, y + 1};
      case 4: return Rectangle{x, y, x, y};
      default: return Rectangle{x, y, x + std::round(size(random)), y + std::round(size(random))};
    }
  };
  for (const std::size_t n : {0, 1, 7, 8, 50, 400}) {
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<std::optional<Rectangle>> rectangles;
      for (std::size_t k = 0; k < n; ++k) rectangles.push_back(some_rectangle(random() % 24));
      const RectangleIndex index(rectangles);
      std::vector<std::size_t> found;
      for (int q = 0; q < 100; ++q) {
        const std::optional<Rectangle> r = some_rectangle(1 + random() % 23);
        index.query(*r, found);
        ASSERT_EQ(found, walk(rectangles, *r)) << n << " rectangles, trial " << trial;
      }
    }
  }
}

}  // namespace
}  // namespace velmo::geometry
