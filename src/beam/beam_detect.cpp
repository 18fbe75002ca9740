#include "beam/beam_detect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "plan/polylines.h"
#include "text_export/copy_rule.h"
#include "plan/rectangles.h"
#include "plan/spatial_hash.h"
#include "plan/stream.h"
#include "geometry/total_order.h"
#include "platform/failure.h"
#include "velmo_core.h"

namespace velmo::beam {

using geometry::coincide;
using geometry::Point3;
using geometry::POINT_TOL;
using geometry::SpaceSegment;
using geometry::total_order_less;
using plan::OutlineRecord;
using plan::SpatialHash;

SpaceSegment orient_line(const SpaceSegment& s) {
  const bool y_dominant = std::fabs(s.end.y - s.start.y) > std::fabs(s.end.x - s.start.x);
  const bool swap = y_dominant ? s.start.y > s.end.y : s.start.x > s.end.x;
  return swap ? SpaceSegment{s.end, s.start} : s;
}

void sort_beam_records(std::vector<BeamRecord>& records) {
  const auto less = [](const BeamRecord& a, const BeamRecord& b) {
    return total_order_less(&a.x0, &b.x0, 8);
  };
  // Records equal in all eight keys are bit for bit the same, so an unstable sort gives exactly
  // the order a stable one would.
  std::sort(records.begin(), records.end(), less);
}

namespace {

// How many lines ahead the hash searches are prefetched: it hides most of the memory latency of
// large plans and costs nothing on small ones.
constexpr std::size_t kAhead = 8;

constexpr double status_value(BeamStatus s) { return static_cast<double>(static_cast<int>(s)); }

BeamRecord segment_record(const SpaceSegment& s, BeamStatus status) {
  return {s.start.x, s.start.y, s.start.z, s.end.x, s.end.y, s.end.z, 0.0, status_value(status)};
}

double plan_length(const BeamRecord& r) { return std::hypot(r.x0 - r.x1, r.y0 - r.y1); }

// Emission needs only how many partners a line has and, when it has one, which: the pair's
// record is made again from the two lines then, rather than kept for every line meanwhile.
struct CandidateList {
  std::uint64_t count = 0;
  std::uint64_t partner = 0;  // the first partner

  void add(std::uint64_t other) {
    if (count++ == 0) partner = other;
  }
};

class Detection {
 public:
  // First ends per occupied tile of 8 x 8 x 8 pairing cells above which the pairing hash uses
  // small blocks.
  static constexpr std::size_t kDenseTile = 32;

  explicit Detection(const BeamLimits& limits) : limits_(limits) {}

  std::vector<BeamRecord> run(const double* stream, std::size_t len) {
    read(stream, len);
    accept_lines();
    mark_rectangles();
    pair_lines();
    emit();
    for (BeamRecord& r : result_)
      if (plan_length(r) <= limits_.min_length) r.status = status_value(BeamStatus::Rejected);
    sort_beam_records(result_);
    return std::move(result_);
  }

 private:
  void read(const double* stream, std::size_t len) {
    using plan::GeometryKind;
    // Room for a stream of lines only, without growing; reserving touches no memory.
    lines_.reserve(len / 8);
    result_.reserve(len / 8);
    plan::read_geometry_stream(stream, len, [&](const plan::GeometryRecord& r) {
      const std::span<const double> v = r.values;
      if (r.is(GeometryKind::Line) && v.size() == 6) {
        lines_.push_back({{v[0], v[1], v[2]}, {v[3], v[4], v[5]}});
      } else if (r.is(GeometryKind::Excluded) && v.size() == 6) {
        result_.push_back(
            segment_record({{v[0], v[1], v[2]}, {v[3], v[4], v[5]}}, BeamStatus::Rejected));
      } else if (r.is(GeometryKind::Polyline) && v.size() >= 6 && v.size() % 3 == 0) {
        read_polyline(v);
      }
    });
  }

  void read_polyline(std::span<const double> v) {
    std::vector<Point3>& points = polyline_;
    points.clear();
    for (std::size_t i = 0; i < v.size(); i += 3) points.push_back({v[i], v[i + 1], v[i + 2]});
    plan::dedup_close_points(points);
    const bool closed = points.size() >= 2 && coincide(points.front(), points.back());
    if (!closed) {
      for (std::size_t i = 1; i < points.size(); ++i) lines_.push_back({points[i - 1], points[i]});
      return;
    }
    points.pop_back();
    plan::collapse_repeated_loop(points);
    const std::size_t n = points.size();
    if (n == 2) {
      lines_.push_back({points[0], points[1]});
    } else if (const auto outline = plan::fit_rectangle(points)) {
      result_.push_back(rectangle_record(*outline, points[0].z));
    } else {
      // A loop that is no rectangle shows as the chord to its middle point, not oriented.
      result_.push_back(segment_record({points[0], points[n / 2]}, BeamStatus::Rejected));
    }
  }

  // The centre line along the long side; its first end has the lower y (or the lower x when it
  // runs along x), because the angle lies in [0, pi).
  BeamRecord rectangle_record(const OutlineRecord& o, double z) const {
    const double hx = (std::cos(o.angle) * o.length) * 0.5;
    const double hy = (std::sin(o.angle) * o.length) * 0.5;
    const bool beam = limits_.min_width <= o.width && o.width <= limits_.max_width &&
                      o.length > o.width + POINT_TOL;
    return {o.cx - hx, o.cy - hy,
            z,         o.cx + hx,
            o.cy + hy, z,
            o.width,   status_value(beam ? BeamStatus::Beam : BeamStatus::Rejected)};
  }

  // The kept lines take the line list's place: each is written at or before the position it was
  // read from. Lines are oriented and keyed kAhead lines before their turn, and their cells
  // prefetched then.
  void accept_lines() {
    struct Pending {
      SpaceSegment s;
      plan::CellKey key;
    };
    std::array<Pending, kAhead> ahead;
    const std::size_t n = lines_.size();
    const auto prepare = [&](std::size_t i) {
      Pending& p = ahead[i % kAhead];
      p.s = orient_line(lines_[i]);
      p.key = line_hash_.key_of(p.s.start);
      line_hash_.prefetch_near(p.key);
    };
    line_hash_.reserve(n);
    for (std::size_t i = 0; i < std::min(n, kAhead); ++i) prepare(i);
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const auto [s, key] = ahead[i % kAhead];
      if (i + kAhead < n) prepare(i + kAhead);
      const double length = std::hypot(s.start.x - s.end.x, s.start.y - s.end.y);
      if (std::fabs(s.start.z - s.end.z) > POINT_TOL || length <= limits_.min_length) {
        result_.push_back(segment_record(s, BeamStatus::Rejected));
        continue;
      }
      if (find_duplicate_line(key, s)) continue;
      line_hash_.insert(key, count);
      lines_[count++] = s;
    }
    lines_.resize(count);
    kept_ = std::move(lines_);
  }

  // While lines are accepted the kept ones stand at the front of the line list.
  bool find_duplicate_line(const plan::CellKey& key, const SpaceSegment& s) const {
    return line_hash_.visit_near(key, [&](std::uint64_t k) { return is_same_line(lines_[k], s); });
  }

  static bool is_same_line(const SpaceSegment& kept, const SpaceSegment& s) {
    return coincide(kept.start, s.start) && coincide(kept.end, s.end);
  }

  void mark_rectangles() {
    used_.assign(kept_.size(), 0);
    const plan::RectangleLoops loops = plan::find_rectangles(kept_);
    const auto edge = [&](const plan::RectangleLoop& loop, int k) {
      return orient_line({loop.corners[k], loop.corners[(k + 1) % 4]});
    };
    for (std::size_t i = 0; i < loops.size(); ++i) {
      if (i + kAhead < loops.size())
        for (int k = 0; k < 4; ++k)
          line_hash_.prefetch_near(line_hash_.key_of(edge(loops[i + kAhead], k).start));
      const plan::RectangleLoop& loop = loops[i];
      // Corner 0 has the lowest welded index.
      result_.push_back(rectangle_record(loop.outline, loop.corners[0].z));
      // The edges take their lines whatever the rectangle's status.
      for (int k = 0; k < 4; ++k) collect_edge_lines(edge(loop, k));
    }
  }

  void collect_edge_lines(const SpaceSegment& edge) {
    line_hash_.visit_near(line_hash_.key_of(edge.start), [&](std::uint64_t k) {
      if (is_same_line(kept_[k], edge)) used_[k] = 1;  // edge_line_matches
      return false;
    });
  }

  // With these limits no width can pass both width tests.
  bool no_pair_can_pass() const {
    return !(limits_.min_width <= limits_.max_width) || !(limits_.max_width >= 0);
  }

  // Each pair is tested once, when its later line comes up: a line meets only the lines met
  // before it. A pair's test and a line's partner count do not depend on the order the pairs are
  // met in, so lines are met in the order of their first end's cell rather than in list order:
  // lines near one another, and their hash entries, then stand near one another in memory. In
  // dense drawings a search reads dozens of lines, and in list order each would be a cache miss.
  // Every pair is still tested with the line of the higher index first, and a line's partner is
  // used only when it has exactly one.
  void pair_lines() {
    candidates_.assign(kept_.size(), CandidateList{});
    if (no_pair_can_pass()) return;
    const double cell = limits_.max_width + POINT_TOL;
    std::vector<PairItem> items;
    items.reserve(kept_.size());
    for (std::uint64_t i = 0; i < kept_.size(); ++i)
      if (!used_[i]) items.push_back({plan::cell_key(kept_[i].start, cell), i});
    // By 8-cell tile, then by cell, so that the tiles' occupancy can be counted on the way.
    const auto tile = [](const plan::CellKey& k) {
      return plan::CellKey{k.i >> 3, k.j >> 3, k.k >> 3};
    };
    const auto less = [](const plan::CellKey& x, const plan::CellKey& y) {
      if (x.i != y.i) return x.i < y.i;
      if (x.j != y.j) return x.j < y.j;
      return x.k < y.k;
    };
    std::sort(items.begin(), items.end(), [&](const PairItem& x, const PairItem& y) {
      const plan::CellKey tx = tile(x.key), ty = tile(y.key);
      if (tx != ty) return less(tx, ty);
      if (x.key != y.key) return less(x.key, y.key);
      return x.line < y.line;
    });
    std::size_t tiles = 0;
    for (std::size_t t = 0; t < items.size(); ++t)
      if (t == 0 || tile(items[t].key) != tile(items[t - 1].key)) ++tiles;
    // A search walks every entry of the blocks it touches: large blocks save lookups where they
    // hold few lines, small ones save the walk where they hold many.
    if (items.size() > kDenseTile * tiles)
      pair_lines_with(plan::BlockedSpatialHash<1>(cell), items);
    else
      pair_lines_with(plan::BlockedSpatialHash<3>(cell), items);
  }

  struct PairItem {
    plan::CellKey key;  // of the line's first end
    std::uint64_t line;
  };

  template <class Hash>
  void pair_lines_with(Hash pair_hash, const std::vector<PairItem>& items) {
    const std::size_t n = items.size();
    std::vector<SpaceSegment> lines(n);
    std::vector<Direction> directions(n);
    for (std::size_t t = 0; t < n; ++t) {
      lines[t] = kept_[items[t].line];
      directions[t] = direction(lines[t]);
    }
    // Filed whole before the searches, each line under its position, so that each block's
    // entries can be laid out as one run; a search then reads the lines met before its own.
    pair_hash.reserve(2 * n);
    for (std::uint64_t t = 0; t < n; ++t) {
      pair_hash.insert(items[t].key, t);
      pair_hash.insert(pair_hash.key_of(lines[t].end), t);
    }
    pair_hash.compact();
    // Per position, the last position whose candidates were gathered: a line near both ends of
    // another is tested once.
    std::vector<std::uint64_t> met(n, n);
    for (std::uint64_t t = 0; t < n; ++t) {
      const std::uint64_t a = items[t].line;
      for (const plan::CellKey& key : {items[t].key, pair_hash.key_of(lines[t].end)}) {
        pair_hash.visit_near_below(key, t, [&](std::uint64_t u) {
          if (met[u] == t) return false;
          met[u] = t;
          const std::uint64_t b = items[u].line;
          const bool matched = a > b ? match_pair(lines[t], directions[t], lines[u]).has_value()
                                     : match_pair(lines[u], directions[u], lines[t]).has_value();
          if (matched) {
            candidates_[a].add(b);
            candidates_[b].add(a);
          }
          return false;
        });
      }
    }
  }

  // The plan direction of the line that a pair is measured from, and its length.
  struct Direction {
    double dx;
    double dy;
    double l;
  };
  static Direction direction(const SpaceSegment& a) {
    const double dx = a.end.x - a.start.x;
    const double dy = a.end.y - a.start.y;
    return {dx, dy, std::hypot(dx, dy)};
  }

  std::optional<BeamRecord> match_pair(const SpaceSegment& a, const SpaceSegment& b) const {
    return match_pair(a, direction(a), b);
  }

  // Every test below only rejects, so the cheap ones go first; each rejects exactly what it
  // would reject in any other order.
  std::optional<BeamRecord> match_pair(const SpaceSegment& a, const Direction& d,
                                       const SpaceSegment& b) const {
    const Point3& as = a.start;
    const Point3& ae = a.end;
    const double dx = d.dx, dy = d.dy, l = d.l;
    // A dot product of 0 does not reverse B.
    const bool reversed = (b.end.x - b.start.x) * dx + (b.end.y - b.start.y) * dy < 0;
    const Point3& ps = reversed ? b.end : b.start;
    const Point3& pe = reversed ? b.start : b.end;
    // Only the opposite comparison rejects, so a NaN passes these.
    if (std::fabs(as.z - ps.z) > POINT_TOL || std::fabs(ae.z - pe.z) > POINT_TOL) return {};
    const double sx = ps.x - as.x, sy = ps.y - as.y;
    const double along_s = (dx * sx + dy * sy) / l;
    // Split from one test of the larger of the two, which passes over one NaN: a non-NaN value
    // above the tolerance makes the larger one exceed it too.
    if (std::fabs(along_s) > POINT_TOL) return {};
    const double ex = pe.x - ae.x, ey = pe.y - ae.y;
    const double along_e = (dx * ex + dy * ey) / l;
    if (std::fabs(along_e) > POINT_TOL) return {};
    const double perp_s = (dx * sy - dy * sx) / l;
    const double perp_e = (dx * ey - dy * ex) / l;
    if (std::fabs(perp_s - perp_e) > POINT_TOL) return {};
    const double width = std::fabs((perp_s + perp_e) * 0.5);
    // The width tests also reject a NaN width or limit.
    if (!(width >= limits_.min_width) || !(width <= limits_.max_width)) return {};
    if (l <= width + POINT_TOL) return {};
    const Point3 m0{(as.x + ps.x) * 0.5, (as.y + ps.y) * 0.5, (as.z + ps.z) * 0.5};
    const Point3 m1{(ae.x + pe.x) * 0.5, (ae.y + pe.y) * 0.5, (ae.z + pe.z) * 0.5};
    BeamRecord r = segment_record(orient_line({m0, m1}), BeamStatus::Beam);
    r.width = width;
    return r;
  }

  void emit() {
    for (std::uint64_t m = 0; m < kept_.size(); ++m) {
      if (used_[m]) continue;
      const CandidateList& c = candidates_[m];
      if (c.count == 0) {
        result_.push_back(segment_record(kept_[m], BeamStatus::Unpaired));
      } else if (c.count == 1 && at(candidates_, c.partner).count == 1) {
        // The pair was matched with its later line first; so it is made again.
        if (m < c.partner) result_.push_back(match_pair(kept_[c.partner], kept_[m]).value());
      } else {
        result_.push_back(segment_record(kept_[m], BeamStatus::Ambiguous));
      }
    }
  }

  BeamLimits limits_;
  std::vector<SpaceSegment> lines_;  // the line list, in stream order
  std::vector<BeamRecord> result_;
  std::vector<SpaceSegment> kept_;    // accepted lines, oriented; a line's position is its index
  SpatialHash line_hash_{POINT_TOL};  // kept indices under the cells of their first ends
  std::vector<std::uint8_t> used_;    // kept lines on an edge of a rectangle
  std::vector<CandidateList> candidates_;
  std::vector<Point3> polyline_;
};

}  // namespace

std::vector<BeamRecord> detect_beams(const double* stream, std::size_t len,
                                     const BeamLimits& limits) {
  return Detection(limits).run(stream, len);
}

}  // namespace velmo::beam

extern "C" std::size_t velmo_beam_detect(const double* stream, std::size_t stream_len,
                                         double min_width, double max_width, double min_length,
                                         double* out, std::size_t out_capacity) {
  return velmo::run_guarded<std::size_t>(0, [&] {
    const auto records =
        velmo::beam::detect_beams(stream, stream_len, {min_width, max_width, min_length});
    return velmo::copy_records(records, out, out_capacity);
  });
}
