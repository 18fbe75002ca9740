#include "plan/rectangles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "plan/welding.h"

namespace velmo::plan {

using geometry::Point3;
using geometry::POINT_TOL;
using geometry::SpaceSegment;

std::array<PlanVector, 4> rectangle_edges(std::span<const Point3, 4> c) {
  std::array<PlanVector, 4> e;
  for (int k = 0; k < 4; ++k) {
    const Point3& next = c[(k + 1) % 4];
    e[k] = {next.x - c[k].x, next.y - c[k].y};
  }
  return e;
}

std::optional<OutlineRecord> fit_rectangle(std::span<const Point3> points) {
  if (points.size() != 4) return std::nullopt;
  const std::span<const Point3, 4> c(points.data(), 4);
  for (const Point3& p : c)
    if (std::fabs(p.z - c[0].z) > POINT_TOL) return std::nullopt;
  const std::array<PlanVector, 4> e = rectangle_edges(c);
  std::array<double, 4> len;
  for (int k = 0; k < 4; ++k) {
    len[k] = std::hypot(e[k].dx, e[k].dy);
    if (!(len[k] > POINT_TOL)) return std::nullopt;
  }
  if (std::fabs(len[0] - len[2]) > POINT_TOL || std::fabs(len[1] - len[3]) > POINT_TOL)
    return std::nullopt;
  // 0.01 bounds the cosine of each corner: a little more than half a degree off square passes.
  for (int k = 0; k < 4; ++k) {
    const int m = (k + 1) % 4;
    if (std::fabs(e[k].dx * e[m].dx + e[k].dy * e[m].dy) > (0.01 * len[k]) * len[m])
      return std::nullopt;
  }
  // Sides within POINT_TOL of each other keep edge 0 as the length, even the shorter one.
  const int c_long = len[1] > len[0] + POINT_TOL ? 1 : 0;
  double angle = std::fmod(std::atan2(e[c_long].dy, e[c_long].dx), geometry::PI);
  if (angle < 0) angle += geometry::PI;
  return OutlineRecord{
      .cx = (((c[0].x + c[1].x) + c[2].x) + c[3].x) * 0.25,
      .cy = (((c[0].y + c[1].y) + c[2].y) + c[3].y) * 0.25,
      .length = len[c_long],
      .width = len[1 - c_long],
      .angle = angle,
      .circle = 0.0,
  };
}

RectangleLoops find_rectangles(std::span<const SpaceSegment> segments) {
  PointWelder welder;
  welder.hash.reserve(segments.size() * 3 / 2);
  welder.points.reserve(segments.size() * 2);
  // Welded ends, possibly repeated. Every welded point is filed in the welder's hash, which holds
  // fewer than 2^32 entries, so its index fits 32 bits.
  LargeVector<std::array<std::uint32_t, 2>> ends;
  ends.reserve(segments.size());
  // The ends are keyed, and their cells prefetched, this many segments ahead: it hides most of
  // the memory latency of a large welder.
  constexpr std::size_t kAhead = 8;
  std::array<std::array<CellKey, 2>, kAhead> ahead;
  const auto prepare = [&](std::size_t i) {
    auto& keys = ahead[i % kAhead];
    keys = {welder.hash.key_of(segments[i].start), welder.hash.key_of(segments[i].end)};
    for (const CellKey& key : keys) welder.hash.prefetch_near(key);
  };
  for (std::size_t i = 0; i < std::min(segments.size(), kAhead); ++i) prepare(i);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::array<CellKey, 2> keys = ahead[i % kAhead];
    if (i + kAhead < segments.size()) prepare(i + kAhead);
    const std::uint64_t a = weld_point(welder, segments[i].start, keys[0]);
    const std::uint64_t b = weld_point(welder, segments[i].end, keys[1]);
    if (a != b) ends.push_back({static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)});
  }

  // The edge set as sorted adjacency rows without repeats: the neighbours of point p are
  // neighbours[first[p] .. first[p + 1]), and an edge (p, q) is in the set when q is in p's row.
  // A segment repeated, reversed or drawn twice adds no second edge.
  const std::size_t n = welder.points.size();
  LargeVector<std::size_t> first(n + 1, 0);
  for (const auto& [a, b] : ends) {
    ++first[a + 1];
    ++first[b + 1];
  }
  for (std::size_t p = 0; p < n; ++p) first[p + 1] += first[p];
  LargeVector<std::uint32_t> neighbours(first[n]);
  // Filling moves each row's start to its end, which is the next row's start.
  for (const auto& [a, b] : ends) {
    neighbours[first[a]++] = b;
    neighbours[first[b]++] = a;
  }
  // Rows sorted, repeats dropped, and moved down over the gaps the repeats left.
  std::size_t out = 0;
  for (std::size_t p = 0, begin = 0; p < n; ++p) {
    const std::size_t end = first[p];
    const auto row_begin = neighbours.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto row_end = neighbours.begin() + static_cast<std::ptrdiff_t>(end);
    std::sort(row_begin, row_end);
    const auto unique_end = std::unique(row_begin, row_end);
    if (out != begin)
      std::move(row_begin, unique_end, neighbours.begin() + static_cast<std::ptrdiff_t>(out));
    first[p] = out;
    out += static_cast<std::size_t>(unique_end - row_begin);
    begin = end;
  }
  first[n] = out;
  const auto adjacent = [&](std::uint64_t p) {
    return std::span<const std::uint32_t>(neighbours.data() + first[p], first[p + 1] - first[p]);
  };

  // a is the loop's smallest index, b < d its two neighbours, c the point opposite a: each loop
  // of four distinct points is met exactly once.
  RectangleLoops loops;
  for (std::uint64_t a = 0; a < n; ++a) {
    const auto row_a = adjacent(a);
    for (const std::uint64_t b : row_a) {
      if (b <= a) continue;
      for (const std::uint64_t c : adjacent(b)) {
        if (c <= a) continue;
        for (const std::uint64_t d : adjacent(c)) {
          if (d <= b || !std::binary_search(row_a.begin(), row_a.end(), d)) continue;
          const std::array<Point3, 4> corners{welder.points[a], welder.points[b], welder.points[c],
                                              welder.points[d]};
          if (const auto outline = fit_rectangle(corners)) loops.push_back({corners, *outline});
        }
      }
    }
  }
  return loops;
}

}  // namespace velmo::plan
