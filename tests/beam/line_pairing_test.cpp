// Beam detection on streams of lines against a plain evaluation of its steps: every candidate
// search a linear walk over all lines, every pair met in list order, the pair test written as one
// sequence. The detection meets lines in another order, through small or large hash blocks,
// and tests pairs with its cheap rejections first; none of that may change a bit of the result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "beam/beam_detect.h"
#include "plan/rectangles.h"
#include "plan/spatial_hash.h"
#include "plan/stream.h"

namespace velmo::beam {
namespace {

using geometry::coincide;
using geometry::Point3;
using geometry::POINT_TOL;
using geometry::SpaceSegment;

// Cells within one step on every axis, in two's complement as the hash wraps.
bool near_cells(const plan::CellKey& a, const plan::CellKey& b) {
  const auto close = [](std::int64_t x, std::int64_t y) {
    const std::uint64_t d = static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(y);
    return d <= 1 || d == std::numeric_limits<std::uint64_t>::max();
  };
  return close(a.i, b.i) && close(a.j, b.j) && close(a.k, b.k);
}

double status_of(BeamStatus s) { return static_cast<double>(static_cast<int>(s)); }

BeamRecord line_record(const SpaceSegment& s, BeamStatus status) {
  return {s.start.x, s.start.y, s.start.z, s.end.x, s.end.y, s.end.z, 0.0, status_of(status)};
}

std::optional<BeamRecord> plain_pair(const SpaceSegment& a, const SpaceSegment& b,
                                     const BeamLimits& limits) {
  const Point3 &as = a.start, &ae = a.end;
  const double dx = ae.x - as.x, dy = ae.y - as.y;
  const double l = std::hypot(dx, dy);
  const bool reversed = (b.end.x - b.start.x) * dx + (b.end.y - b.start.y) * dy < 0;
  const Point3& ps = reversed ? b.end : b.start;
  const Point3& pe = reversed ? b.start : b.end;
  const double sx = ps.x - as.x, sy = ps.y - as.y;
  const double ex = pe.x - ae.x, ey = pe.y - ae.y;
  const double along_s = (dx * sx + dy * sy) / l;
  const double along_e = (dx * ex + dy * ey) / l;
  const double perp_s = (dx * sy - dy * sx) / l;
  const double perp_e = (dx * ey - dy * ex) / l;
  if (std::fabs(as.z - ps.z) > POINT_TOL || std::fabs(ae.z - pe.z) > POINT_TOL) return {};
  if (std::fmax(std::fabs(along_s), std::fabs(along_e)) > POINT_TOL) return {};
  if (std::fabs(perp_s - perp_e) > POINT_TOL) return {};
  const double width = std::fabs((perp_s + perp_e) * 0.5);
  if (!(width >= limits.min_width) || !(width <= limits.max_width)) return {};
  if (l <= width + POINT_TOL) return {};
  const Point3 m0{(as.x + ps.x) * 0.5, (as.y + ps.y) * 0.5, (as.z + ps.z) * 0.5};
  const Point3 m1{(ae.x + pe.x) * 0.5, (ae.y + pe.y) * 0.5, (ae.z + pe.z) * 0.5};
  BeamRecord r = line_record(orient_line({m0, m1}), BeamStatus::Beam);
  r.width = width;
  return r;
}

// Beam detection done plainly, for a stream of Line records only.
std::vector<BeamRecord> plain_detect(const std::vector<SpaceSegment>& drawn,
                                     const BeamLimits& limits) {
  std::vector<BeamRecord> out;
  std::vector<SpaceSegment> kept;
  for (const SpaceSegment& d : drawn) {
    const double values[] = {d.start.x, d.start.y, d.start.z, d.end.x, d.end.y, d.end.z};
    if (!plan::values_within_limits(values)) continue;
    const SpaceSegment s = orient_line(d);
    const double length = std::hypot(s.start.x - s.end.x, s.start.y - s.end.y);
    if (std::fabs(s.start.z - s.end.z) > POINT_TOL || length <= limits.min_length) {
      out.push_back(line_record(s, BeamStatus::Rejected));
      continue;
    }
    bool duplicate = false;
    for (const SpaceSegment& k : kept)
      duplicate = duplicate || (near_cells(plan::cell_key(k.start, POINT_TOL),
                                           plan::cell_key(s.start, POINT_TOL)) &&
                                coincide(k.start, s.start) && coincide(k.end, s.end));
    if (!duplicate) kept.push_back(s);
  }
  const std::size_t n = kept.size();
  std::vector<bool> used(n, false);
  for (const plan::RectangleLoop& loop : plan::find_rectangles(kept)) {
    const double o_hx = (std::cos(loop.outline.angle) * loop.outline.length) * 0.5;
    const double o_hy = (std::sin(loop.outline.angle) * loop.outline.length) * 0.5;
    const auto& o = loop.outline;
    const bool beam = limits.min_width <= o.width && o.width <= limits.max_width &&
                      o.length > o.width + POINT_TOL;
    const double z = loop.corners[0].z;
    out.push_back({o.cx - o_hx, o.cy - o_hy, z, o.cx + o_hx, o.cy + o_hy, z, o.width,
                   status_of(beam ? BeamStatus::Beam : BeamStatus::Rejected)});
    for (int c = 0; c < 4; ++c) {
      const SpaceSegment edge = orient_line({loop.corners[c], loop.corners[(c + 1) % 4]});
      for (std::size_t k = 0; k < n; ++k)
        if (near_cells(plan::cell_key(kept[k].start, POINT_TOL),
                       plan::cell_key(edge.start, POINT_TOL)) &&
            coincide(kept[k].start, edge.start) && coincide(kept[k].end, edge.end))
          used[k] = true;
    }
  }
  std::vector<std::size_t> count(n, 0), partner(n, 0);
  const bool can_pair = limits.min_width <= limits.max_width && limits.max_width >= 0;
  const double cell = limits.max_width + POINT_TOL;
  for (std::size_t a = 0; can_pair && a < n; ++a) {
    if (used[a]) continue;
    for (std::size_t b = 0; b < a; ++b) {
      if (used[b]) continue;
      bool near = false;
      for (const Point3& p : {kept[a].start, kept[a].end})
        for (const Point3& q : {kept[b].start, kept[b].end})
          near = near || near_cells(plan::cell_key(p, cell), plan::cell_key(q, cell));
      if (!near || !plain_pair(kept[a], kept[b], limits)) continue;
      if (count[a]++ == 0) partner[a] = b;
      if (count[b]++ == 0) partner[b] = a;
    }
  }
  for (std::size_t m = 0; m < n; ++m) {
    if (used[m]) continue;
    if (count[m] == 0) {
      out.push_back(line_record(kept[m], BeamStatus::Unpaired));
    } else if (count[m] == 1 && count[partner[m]] == 1) {
      if (m < partner[m]) out.push_back(*plain_pair(kept[partner[m]], kept[m], limits));
    } else {
      out.push_back(line_record(kept[m], BeamStatus::Ambiguous));
    }
  }
  for (BeamRecord& r : out)
    if (std::hypot(r.x0 - r.x1, r.y0 - r.y1) <= limits.min_length)
      r.status = status_of(BeamStatus::Rejected);
  sort_beam_records(out);
  return out;
}

std::vector<double> stream_of(const std::vector<SpaceSegment>& lines) {
  std::vector<double> v;
  for (const SpaceSegment& s : lines)
    v.insert(v.end(), {1, 6, s.start.x, s.start.y, s.start.z, s.end.x, s.end.y, s.end.z});
  return v;
}

void expect_same_as_plain(const std::vector<SpaceSegment>& lines, const BeamLimits& limits) {
  const std::vector<double> stream = stream_of(lines);
  const std::vector<BeamRecord> got = detect_beams(stream.data(), stream.size(), limits);
  const std::vector<BeamRecord> want = plain_detect(lines, limits);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(BeamRecord)), 0);
}

// Axis-parallel lines on a coarse grid, so that ends meet exactly, pairs and rectangles form and
// hash cells fill; `tiles` spreads them over a square of that many pairing cells a side.
std::vector<SpaceSegment> grid_lines(std::mt19937_64& random, std::size_t count, int span,
                                     double step) {
  std::uniform_int_distribution<int> at(0, span), len(1, 12);
  std::vector<SpaceSegment> lines;
  for (std::size_t i = 0; i < count; ++i) {
    const double a = at(random) * step, b = at(random) * step, l = len(random) * step;
    if (i % 2 == 0)
      lines.push_back({{a, b, 0}, {a + l, b, 0}});
    else
      lines.push_back({{b, a, 0}, {b, a + l, 0}});
  }
  return lines;
}

TEST(LinePairing, SparseAndDenseDrawingsMatchThePlainSteps) {
  std::mt19937_64 random(7);
  for (int round = 0; round < 3; ++round) {
    // Sparse: few lines per pairing cell, so the detection takes large hash blocks; dense: many
    // lines per cell, small blocks.
    expect_same_as_plain(grid_lines(random, 1500, 400, 0.5), {0.25, 2, 0.3});
    expect_same_as_plain(grid_lines(random, 2500, 40, 0.25), {0.1, 2, 0.3});
  }
}

TEST(LinePairing, AdversarialDrawingsMatchThePlainSteps) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> jitter(-POINT_TOL, POINT_TOL);
  std::vector<SpaceSegment> lines = grid_lines(random, 1200, 30, 0.5);
  // Ends nudged across the tolerances, lines reversed, drawn twice, on cell boundaries.
  const std::size_t base = lines.size();
  for (std::size_t i = 0; i < base; i += 3) {
    SpaceSegment s = lines[i];
    s.start.x += jitter(random);
    s.end.y += jitter(random);
    lines.push_back(i % 2 ? SpaceSegment{s.end, s.start} : s);
  }
  const double cell = 2 + POINT_TOL;
  for (int k = -3; k <= 3; ++k)
    lines.push_back({{k * cell, 0, 0}, {k * cell + 5, 0, 0}});
  // The largest coordinates a stream may hold, far apart and side by side.
  const double far = plan::MAX_COORD;
  lines.push_back({{far, far, 0}, {far, far, 0}});
  lines.push_back({{-far, 0, 0}, {far, 0, 0}});
  lines.push_back({{-far, 1, 0}, {far, 1, 0}});
  lines.push_back({{far - 100, far, 0}, {far, far, 0}});
  lines.push_back({{far - 100, far - 1, 0}, {far, far - 1, 0}});
  expect_same_as_plain(lines, {0.25, 2, 0.3});
  // One pairing cell for everything.
  lines.resize(800);
  expect_same_as_plain(lines, {0.25, 1e9, 0.3});
}

}  // namespace
}  // namespace velmo::beam
