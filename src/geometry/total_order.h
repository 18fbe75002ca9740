// The IEEE 754 total order of doubles, for sorts that must be fully determined and never fail
// on NaN; shared by every subsystem like the sorts themselves.
#pragma once

#include <bit>
#include <cstdint>

namespace velmo::geometry {

// As a signed integer key: -NaN < -inf < ... < -0.0 < +0.0 < ... < +inf < +NaN. Two doubles have
// equal keys exactly when their bits are equal.
inline std::int64_t total_order_key(double v) {
  const auto bits = std::bit_cast<std::int64_t>(v);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

}  // namespace velmo::geometry
