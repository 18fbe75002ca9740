// Beam supports: which beam end points lie in which support boxes, each box grown by POINT_TOL.
// The points are sorted by x once, and each box walks only the stretch of its own x range.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/total_order.h"
#include "geometry/units.h"
#include "platform/failure.h"
#include "text_export/copy_rule.h"
#include "velmo_core.h"

namespace velmo::beam {
namespace {

using geometry::POINT_TOL;
using geometry::total_order_key;

struct SupportPair {
  std::uint64_t point;
  std::uint64_t box;
};
static_assert(sizeof(SupportPair) == 2 * sizeof(std::uint64_t));

// The points in sorted order, one array per coordinate, so that a box's walk reads memory in
// sequence.
struct SortedPoints {
  std::vector<double> x, y, z;
  std::vector<std::uint64_t> index;
};

// Ascending x in the IEEE 754 total order. Equal x may come in any order; here they keep their
// input order: a least-significant-digit radix sort on the key bytes is stable, and it passes
// over the bytes that every key shares, so a plan's points take a few linear passes.
std::vector<std::uint64_t> sort_support_indices(const double* points, std::size_t n) {
  struct Keyed {
    std::uint64_t key;  // the total-order key with its sign bit flipped: unsigned order
    std::uint64_t index;
  };
  std::vector<Keyed> keyed(n), buffer(n);
  std::vector<std::array<std::size_t, 256>> counts(8);
  for (std::size_t i = 0; i < n; ++i) {
    const auto key = static_cast<std::uint64_t>(total_order_key(points[3 * i])) ^ (1ull << 63);
    keyed[i] = {key, i};
    for (int d = 0; d < 8; ++d) ++counts[d][(key >> (8 * d)) & 0xff];
  }
  for (int d = 0; d < 8; ++d) {
    std::array<std::size_t, 256>& count = counts[d];
    if (std::find(count.begin(), count.end(), n) != count.end()) continue;  // one digit for all
    std::size_t at = 0;
    for (std::size_t& c : count) at += std::exchange(c, at);
    for (const Keyed& k : keyed) buffer[count[(k.key >> (8 * d)) & 0xff]++] = k;
    keyed.swap(buffer);
  }
  std::vector<std::uint64_t> order(n);
  for (std::size_t k = 0; k < n; ++k) order[k] = keyed[k].index;
  return order;
}

SortedPoints sorted_points(const double* points, std::size_t n) {
  SortedPoints s;
  s.index = sort_support_indices(points, n);
  s.x.resize(n);
  s.y.resize(n);
  s.z.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double* p = points + 3 * s.index[k];
    s.x[k] = p[0];
    s.y[k] = p[1];
    s.z[k] = p[2];
  }
  return s;
}

// The first position in [first, last) whose x is not less than lo, by bisection; the stretch
// holds no NaN.
std::size_t walk_start(const std::vector<double>& x, std::size_t first, std::size_t last,
                       double lo) {
  const std::size_t c = last - first;
  std::size_t base = first;
  std::size_t size = c;
  while (size > 1) {
    const std::size_t half = size / 2;
    const std::size_t mid = base + half;
    if (lo > x[mid]) base = mid;
    size -= half;
  }
  return c > 0 && lo > x[base] ? base + 1 : base;
}

std::vector<SupportPair> find_supports(const double* points, std::size_t n, const double* boxes,
                                       std::size_t m) {
  std::vector<SupportPair> pairs;
  if (n == 0 || m == 0) return pairs;
  const SortedPoints s = sorted_points(points, n);
  // The total order puts NaN x at either end. They are on no box, and left inside the bisection
  // they would let a box pair points outside its x range, so the walks keep to the stretch
  // between them.
  std::size_t first = 0;
  std::size_t last = n;
  while (first < last && std::isnan(s.x[first])) ++first;
  while (last > first && std::isnan(s.x[last - 1])) --last;
  std::vector<std::size_t> hits;
  for (std::size_t j = 0; j < m; ++j) {
    const double* b = boxes + 6 * j;
    const double x_lo = b[0] - POINT_TOL, x_hi = b[3] + POINT_TOL;
    const double y_lo = b[1] - POINT_TOL, y_hi = b[4] + POINT_TOL;
    const double z_lo = b[2] - POINT_TOL, z_hi = b[5] + POINT_TOL;
    if (!(x_lo <= x_hi)) continue;  // no x lies in the range, NaN bounds included
    // The walk stops at the first x beyond x_hi: in the sorted stretch, a second bisection.
    const std::size_t start = walk_start(s.x, first, last, x_lo);
    const std::size_t end =
        x_hi == INFINITY ? last : walk_start(s.x, start, last, std::nextafter(x_hi, INFINITY));
    // Without branches on the data: a box's stretch may hold many points and few pairs.
    hits.resize(end - start);
    std::size_t count = 0;
    for (std::size_t k = start; k < end; ++k) {
      hits[count] = k;
      count += (y_lo <= s.y[k]) & (s.y[k] <= y_hi) & (z_lo <= s.z[k]) & (s.z[k] <= z_hi);
    }
    for (std::size_t h = 0; h < count; ++h) pairs.push_back({s.index[hits[h]], j});
  }
  return pairs;
}

}  // namespace
}  // namespace velmo::beam

extern "C" std::size_t velmo_beam_supports(const double* points, std::size_t n, const double* boxes,
                                           std::size_t m, std::uint64_t* pairs,
                                           std::size_t capacity) {
  return velmo::run_guarded<std::size_t>(0, [&] {
    return velmo::copy_records(velmo::beam::find_supports(points, n, boxes, m), pairs, capacity);
  });
}
