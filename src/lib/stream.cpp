/*
 * Range tests come before each cast, since converting an out-of-range double to an integer is
 * undefined; the limit check stops at the first bad value.
 */
#include "lib/stream.h"

#include <cmath>
#include <limits>

namespace velmo::plan {

std::uint64_t stream_count(double v) {
  if (!(v >= 0)) return 0;  // NaN too
  // 2^64 - 1 has no exact double, so the bound is 2^64 itself.
  if (v >= 0x1p64) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

std::uint32_t stream_kind(double v) {
  if (!(v >= 0)) return 0;
  if (v >= 0x1p32) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

bool values_within_limits(std::span<const double> values) {
  for (double v : values)
    if (!(std::fabs(v) <= MAX_COORD)) return false;  // NaN and infinities fail too
  // An empty span passes.
  return true;
}

}  // namespace velmo::plan
