// The geometry stream: drawn plan geometry handed over as one flat array of doubles, a run of
// records (kind, count, count values) laid end to end without header, marker or padding.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace velmo::plan {

enum class GeometryKind : std::uint32_t { Line = 1, Polyline = 2, Arc = 3, Excluded = 4 };

// The largest magnitude a data value may have; a record holding a larger one is skipped whole.
inline constexpr double MAX_COORD = 1e12;

struct GeometryRecord {
  std::uint32_t kind;  // truncated and saturated; only 1 to 4 mean anything
  std::span<const double> values;

  bool is(GeometryKind k) const { return kind == static_cast<std::uint32_t>(k); }
};

// Truncation toward zero with saturation: NaN and negatives give 0, 2^64 and above the maximum.
inline std::uint64_t stream_count(double v) {
  if (!(v >= 0)) return 0;  // NaN too
  if (v >= 0x1p64) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

inline std::uint32_t stream_kind(double v) {
  if (!(v >= 0)) return 0;
  if (v >= 0x1p32) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

// Every value finite and no larger in magnitude than MAX_COORD.
inline bool values_within_limits(std::span<const double> values) {
  for (double v : values)
    if (!(std::fabs(v) <= MAX_COORD)) return false;  // NaN and infinities fail too
  return true;
}

// Hands each readable record to `take`, in stream order. A record whose count runs past the end
// ends the reading (what came before stands); a record with a value out of limits is skipped.
// Which kinds and counts to use is the caller's choice. `stream` is not read when len < 2.
template <class Take>
void read_geometry_stream(const double* stream, std::size_t len, Take&& take) {
  std::size_t remaining = len;
  const double* record = stream;
  while (remaining >= 2) {
    const std::uint64_t count = stream_count(record[1]);
    if (count > remaining - 2) return;
    const std::span<const double> values(record + 2, static_cast<std::size_t>(count));
    const double kind = record[0];
    record += 2 + count;
    remaining -= 2 + count;
    if (values_within_limits(values)) take(GeometryRecord{stream_kind(kind), values});
  }
}

}  // namespace velmo::plan
