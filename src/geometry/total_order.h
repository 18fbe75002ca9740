// The IEEE 754 total order of doubles, for sorts that must be fully determined and never fail
// on NaN; shared by every subsystem like the sorts themselves.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace velmo::geometry {

// As a signed integer key: -NaN < -inf < ... < -0.0 < +0.0 < ... < +inf < +NaN. Two doubles have
// equal keys exactly when their bits are equal.
inline std::int64_t total_order_key(double v) {
  const auto bits = std::bit_cast<std::int64_t>(v);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

// Whether the `n` keys at `a` come before the `n` at `b`: the first pair that differs in the
// total order decides. Records sorted this way on every field are equal only when their bits are.
inline bool total_order_less(const double* a, const double* b, std::size_t n) {
  for (std::size_t f = 0; f < n; ++f) {
    const std::int64_t x = total_order_key(a[f]);
    const std::int64_t y = total_order_key(b[f]);
    if (x != y) return x < y;
  }
  return false;
}

}  // namespace velmo::geometry
