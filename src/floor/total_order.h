// The IEEE 754 total order of doubles, for sorts that must not fail on NaN.
#pragma once

#include <bit>
#include <cstdint>

namespace velmo::floor {

// A signed integer key in total order: negative NaNs, -inf, negatives, -0.0, +0.0, positives,
// +inf, positive NaNs.
inline std::int64_t total_order_key(double v) {
  const auto bits = std::bit_cast<std::int64_t>(v);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

}  // namespace velmo::floor
