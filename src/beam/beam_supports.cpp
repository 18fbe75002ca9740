// Beam supports: which beam end points lie in which support boxes, each box grown by POINT_TOL.
// The points are sorted by x once. A box of ordinary size reads the points of the few plan cells
// it overlaps; a box too large for cells walks the stretch of its own x range.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "geometry/total_order.h"
#include "geometry/units.h"
#include "platform/failure.h"
#include "platform/large_allocation.h"
#include "platform/prefetch.h"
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

// The points in sorted order: x and the point index at each position. y and z in that order are
// only for the walks, so the first walk fills them.
struct SortedPoints {
  LargeVector<double> x;
  LargeVector<std::uint64_t> index;
  LargeVector<double> y, z;
};

// Ascending x in the IEEE 754 total order. Equal x may come in any order; here they keep their
// input order: a least-significant-digit radix sort on the key bytes is stable, and it passes
// over the bytes that every key shares, so a plan's points take a few linear passes.
SortedPoints sorted_points(const double* points, std::size_t n) {
  struct Keyed {
    std::uint64_t key;  // the total-order key with its sign bit flipped: unsigned order
    std::uint64_t index;
  };
  LargeVector<Keyed> keyed(n), buffer(n);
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
  SortedPoints s;
  s.x.resize(n);
  s.index.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    s.index[k] = keyed[k].index;
    // The key back to x, read in order rather than from the point: the key's own map undoes it.
    const auto bits = static_cast<std::int64_t>(keyed[k].key ^ (1ull << 63));
    s.x[k] = std::bit_cast<double>(total_order_key(std::bit_cast<double>(bits)));
  }
  return s;
}

void fill_walk_coordinates(SortedPoints& s, const double* points) {
  if (!s.y.empty()) return;
  const std::size_t n = s.index.size();
  s.y.resize(n);
  s.z.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    s.y[k] = points[3 * s.index[k] + 1];
    s.z[k] = points[3 * s.index[k] + 2];
  }
}

// The first position in [first, last) whose x is not less than lo, by bisection; the stretch
// holds no NaN.
std::size_t walk_start(const LargeVector<double>& x, std::size_t first, std::size_t last,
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

// A point's or a bound's cell along one axis, floor(v / w), or false when v / w is NaN or too
// large for a cell. Division by a positive width is monotone, so a point between two bounds has
// its cell between theirs; and when both bounds have cells, so has the point.
bool cell_of(double v, double w, std::int64_t& cell) {
  const double q = v / w;
  if (!(std::fabs(q) < 0x1p52)) return false;
  // floor without a library call: below 2^52 the truncated value converts back exactly.
  const auto t = static_cast<std::int64_t>(q);
  cell = static_cast<double>(t) > q ? t - 1 : t;
  return true;
}

// A box whose cells hold at most this many points in its y range reads them without first
// measuring its x stretch.
constexpr std::size_t kFewEntries = 256;

// The median of the positive finite extents hi - lo over the boxes, or 0 when there is none.
double median_extent(const double* boxes, std::size_t m, int axis) {
  std::vector<double> extents;
  extents.reserve(m);
  for (std::size_t j = 0; j < m; ++j) {
    const double* b = boxes + 6 * j;
    const double e = (b[axis + 3] + POINT_TOL) - (b[axis] - POINT_TOL);
    if (e > 0 && e < INFINITY) extents.push_back(e);
  }
  if (extents.empty()) return 0;
  const auto mid = extents.begin() + static_cast<std::ptrdiff_t>(extents.size() / 2);
  std::nth_element(extents.begin(), mid, extents.end());
  return *mid;
}

// The sorted points filed again by plan cells as large as a typical box, so that a box reads the
// points of the few cells it overlaps rather than its whole x stretch: columns repeated over
// storeys and buildings put hundreds of points in a stretch for a handful on the box. The cells
// of one x column (a strip) hold a run of sorted positions, since the cell of x grows with x;
// inside a strip the points stand by y cell. A point whose x or y has no cell is filed nowhere:
// only a box with a bound beyond every cell can hold it, and such a box walks.
class PlanCells {
 public:
  // A box over more strips than this walks its stretch instead.
  static constexpr std::int64_t kMaxStrips = 8;
  static constexpr std::size_t kAhead = 16;

  PlanCells(const SortedPoints& s, const double* points, std::size_t first, std::size_t last,
            double wx, double wy)
      : wx_(wx), wy_(wy) {
    cy_.reserve(last - first);
    entries_.reserve(last - first);
    // One strip at a time through a scratch list, ordered there by y cell, then appended.
    std::vector<Filed> strip, sorted;
    std::vector<std::size_t> counts;
    for (std::size_t k = first; k < last;) {
      std::int64_t cx = 0;
      if (!cell_of(s.x[k], wx_, cx)) {
        ++k;
        continue;
      }
      strip.clear();
      for (std::int64_t c = cx; k < last && cell_of(s.x[k], wx_, c) && c == cx; ++k) {
        // The points are read in x order, at random in memory: ask for them well ahead.
        if (k + kAhead < last) prefetch(points + 3 * s.index[k + kAhead]);
        const double* p = points + 3 * s.index[k];
        std::int64_t cy = 0;
        if (!cell_of(p[1], wy_, cy)) continue;
        strip.push_back({cy,
                         {s.x[k], p[1], p[2], static_cast<std::uint32_t>(k),
                          static_cast<std::uint32_t>(s.index[k])}});
      }
      if (strip.empty()) continue;
      strips_.push_back({cx, entries_.size()});
      for (const Filed& f : by_y_cell(strip, sorted, counts)) {
        cy_.push_back(f.cy);
        entries_.push_back(f.entry);
      }
    }
    strips_.push_back({0, entries_.size()});  // the end of the last strip
  }

  // Whether the box's grown x and y ranges have cells, and few enough strips to read.
  bool covers(double x_lo, double x_hi, double y_lo, double y_hi,
              std::array<std::int64_t, 4>& cells) const {
    return cell_of(x_lo, wx_, cells[0]) && cell_of(x_hi, wx_, cells[1]) &&
           cell_of(y_lo, wy_, cells[2]) && cell_of(y_hi, wy_, cells[3]) &&
           cells[1] - cells[0] < kMaxStrips;
  }

  // The entries of the cells [cx0, cx1] x [cy0, cy1]: one run per strip, as the y cells of a
  // strip are contiguous. Strips have distinct x cells, so there are at most kMaxStrips.
  struct Runs {
    std::array<std::pair<std::size_t, std::size_t>, kMaxStrips> run;
    std::size_t count = 0;
    std::size_t entries = 0;
  };

  Runs runs(const std::array<std::int64_t, 4>& cells) const {
    Runs r;
    const auto last = strips_.end() - 1;
    auto strip = std::lower_bound(strips_.begin(), last, cells[0],
                                  [](const Strip& st, std::int64_t cx) { return st.cx < cx; });
    for (; strip != last && strip->cx <= cells[1]; ++strip) {
      const auto begin = cy_.begin() + static_cast<std::ptrdiff_t>(strip->begin);
      const auto end = cy_.begin() + static_cast<std::ptrdiff_t>((strip + 1)->begin);
      const auto from = std::lower_bound(begin, end, cells[2]);
      const auto to = std::upper_bound(from, end, cells[3]);
      check(r.count < kMaxStrips, "a box over more strips than its cells");
      r.run[r.count++] = {static_cast<std::size_t>(from - cy_.begin()),
                          static_cast<std::size_t>(to - cy_.begin())};
      r.entries += static_cast<std::size_t>(to - from);
    }
    return r;
  }

  // Writes to `hits` the key (sorted position << 32 | point index) of every entry of the runs
  // that passes `inside`, and returns their number.
  template <class Inside>
  std::size_t collect(const Runs& r, Inside&& inside, std::vector<std::uint64_t>& hits) const {
    if (hits.size() < r.entries) hits.resize(r.entries);
    std::size_t count = 0;
    for (std::size_t i = 0; i < r.count; ++i)
      // Without branches on the data, as in the walk.
      for (std::size_t e = r.run[i].first; e < r.run[i].second; ++e) {
        const Entry& p = entries_[e];
        hits[count] = std::uint64_t{p.k} << 32 | p.index;
        count += inside(p.x, p.y, p.z);
      }
    return count;
  }

 private:
  struct Strip {
    std::int64_t cx;
    std::size_t begin;  // the strip's first entry
  };
  struct Entry {
    double x, y, z;
    std::uint32_t k;  // sorted position
    std::uint32_t index;
  };
  struct Filed {
    std::int64_t cy;
    Entry entry;
  };

  // A strip's points by y cell, counted when its y cells are dense. Their order within a cell is
  // free: a box sorts the points it finds.
  static const std::vector<Filed>& by_y_cell(std::vector<Filed>& strip, std::vector<Filed>& sorted,
                                             std::vector<std::size_t>& counts) {
    const auto [lo, hi] = std::minmax_element(
        strip.begin(), strip.end(), [](const Filed& a, const Filed& b) { return a.cy < b.cy; });
    const std::int64_t low = lo->cy;
    const auto span = static_cast<std::uint64_t>(hi->cy - low);
    if (span >= 8 * strip.size() + 16) {
      std::sort(strip.begin(), strip.end(),
                [](const Filed& a, const Filed& b) { return a.cy < b.cy; });
      return strip;
    }
    counts.assign(span + 2, 0);
    for (const Filed& f : strip) ++counts[static_cast<std::size_t>(f.cy - low) + 1];
    for (std::size_t c = 1; c < counts.size(); ++c) counts[c] += counts[c - 1];
    sorted.resize(strip.size());
    for (const Filed& f : strip) sorted[counts[static_cast<std::size_t>(f.cy - low)]++] = f;
    return sorted;
  }

  double wx_, wy_;
  std::vector<Strip> strips_;
  LargeVector<std::int64_t> cy_;  // per entry, ascending within a strip
  LargeVector<Entry> entries_;
};

LargeVector<SupportPair> find_supports(const double* points, std::size_t n, const double* boxes,
                                       std::size_t m) {
  LargeVector<SupportPair> pairs;
  if (n == 0 || m == 0) return pairs;
  // Room for a pair per point: a large reservation is only mapped, and a plan's points mostly
  // rest on a box or two, so the pairs seldom move while they grow.
  pairs.reserve(n);
  SortedPoints s = sorted_points(points, n);
  // The total order puts NaN x at either end. They are on no box, and left inside the bisection
  // they would let a box pair points outside its x range, so the walks keep to the stretch
  // between them.
  std::size_t first = 0;
  std::size_t last = n;
  while (first < last && std::isnan(s.x[first])) ++first;
  while (last > first && std::isnan(s.x[last - 1])) --last;
  // Cells keep positions and indices in 32 bits.
  std::optional<PlanCells> cells;
  const double wx = median_extent(boxes, m, 0), wy = median_extent(boxes, m, 1);
  if (wx > 0 && wy > 0 && n <= UINT32_MAX) cells.emplace(s, points, first, last, wx, wy);
  std::vector<std::uint64_t> hits;
  for (std::size_t j = 0; j < m; ++j) {
    const double* b = boxes + 6 * j;
    const double x_lo = b[0] - POINT_TOL, x_hi = b[3] + POINT_TOL;
    const double y_lo = b[1] - POINT_TOL, y_hi = b[4] + POINT_TOL;
    const double z_lo = b[2] - POINT_TOL, z_hi = b[5] + POINT_TOL;
    if (!(x_lo <= x_hi)) continue;  // no x lies in the range, NaN bounds included
    std::optional<PlanCells::Runs> runs;
    std::array<std::int64_t, 4> range;
    if (cells && cells->covers(x_lo, x_hi, y_lo, y_hi, range)) runs = cells->runs(range);
    // Every point the walk would pair is filed in these cells. They are tested as the walk tests
    // them, and for x's range, which the walk has from its stretch; in sorted order they come
    // out as the walk gives them.
    const auto from_cells = [&] {
      const std::size_t count = cells->collect(
          *runs,
          [&](double x, double y, double z) {
            return (x_lo <= x) & (x <= x_hi) & (y_lo <= y) & (y <= y_hi) & (z_lo <= z) &
                   (z <= z_hi);
          },
          hits);
      std::sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(count));
      for (std::size_t h = 0; h < count; ++h) pairs.push_back({hits[h] & 0xffffffff, j});
    };
    if (runs && runs->entries <= kFewEntries) {
      from_cells();
      continue;
    }
    // The walk stops at the first x beyond x_hi: in the sorted stretch, a second bisection.
    const std::size_t start = walk_start(s.x, first, last, x_lo);
    const std::size_t end =
        x_hi == INFINITY ? last : walk_start(s.x, start, last, std::nextafter(x_hi, INFINITY));
    // A box much thinner than the cells can have a stretch shorter than its cells' runs.
    if (runs && runs->entries <= end - start) {
      from_cells();
      continue;
    }
    fill_walk_coordinates(s, points);
    // Without branches on the data: a box's stretch may hold many points and few pairs.
    if (hits.size() < end - start) hits.resize(end - start);
    std::size_t count = 0;
    for (std::size_t k = start; k < end; ++k) {
      const double y = s.y[k], z = s.z[k];
      hits[count] = k;
      count += (y_lo <= y) & (y <= y_hi) & (z_lo <= z) & (z <= z_hi);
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
