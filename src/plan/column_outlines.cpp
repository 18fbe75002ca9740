#include "plan/column_outlines.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "geometry/total_order.h"
#include "plan/circles.h"
#include "plan/polylines.h"
#include "plan/stream.h"
#include "platform/failure.h"
#include "text_export/copy_rule.h"
#include "velmo_core.h"

namespace velmo::plan {

using geometry::coincide;
using geometry::SpaceSegment;
using geometry::total_order_less;

void sort_outline_records(std::vector<OutlineRecord>& records) {
  const auto less = [](const OutlineRecord& a, const OutlineRecord& b) {
    const double ka[6] = {a.cy, a.cx, a.circle, a.length, a.width, a.angle};
    const double kb[6] = {b.cy, b.cx, b.circle, b.length, b.width, b.angle};
    return total_order_less(ka, kb, 6);
  };
  // Records equal in all six keys are bit for bit the same, so an unstable sort gives exactly
  // the order a stable one would.
  std::sort(records.begin(), records.end(), less);
}

namespace {

Point3 point_at(std::span<const double> v, std::size_t i) {
  return {v[3 * i], v[3 * i + 1], v[3 * i + 2]};
}

class ColumnSearch {
 public:
  std::vector<OutlineRecord> run(const double* stream, std::size_t len) {
    read(stream, len);
    for (const RectangleLoop& loop : find_rectangles(segments_)) outlines_.push_back(loop.outline);
    for (ArcGroup& group : groups_.groups())
      if (const auto circle = arc_group_circle(group)) outlines_.push_back(*circle);
    sort_outline_records(outlines_);
    return std::move(outlines_);
  }

 private:
  void read(const double* stream, std::size_t len) {
    // Every segment and every outline takes at least one record of eight doubles. Reserving
    // touches no memory, and saves the copies of growing.
    segments_.reserve(len / 8);
    outlines_.reserve(len / 8);
    read_geometry_stream(stream, len, [&](const GeometryRecord& r) {
      const std::span<const double> v = r.values;
      if (r.is(GeometryKind::Line) && v.size() == 6) {
        segments_.push_back({point_at(v, 0), point_at(v, 1)});
      } else if (r.is(GeometryKind::Polyline) && v.size() % 3 == 0) {
        read_polyline(v);
      } else if (r.is(GeometryKind::Arc) && v.size() == 6) {
        add_arc({{v[0], v[1], v[2]}, v[3], v[4], v[5]}, outlines_, groups_);
      }
    });
  }

  void read_polyline(std::span<const double> v) {
    const std::size_t n = v.size() / 3;
    // Two points, or three drawn there and back, are a line for the rectangle search, untested.
    if (n == 2 || (n == 3 && coincide(point_at(v, 2), point_at(v, 0)))) {
      segments_.push_back({point_at(v, 0), point_at(v, 1)});
      return;
    }
    std::vector<Point3>& points = polyline_;
    points.clear();
    for (std::size_t i = 0; i < n; ++i) points.push_back(point_at(v, i));
    dedup_close_points(points);
    // Any other polyline counts only as a closed loop: an open one takes no part in the
    // rectangle search.
    if (points.size() < 5 || !coincide(points.back(), points.front())) return;
    points.pop_back();
    collapse_repeated_loop(points);
    if (const auto rectangle = fit_rectangle(points)) {
      outlines_.push_back(*rectangle);
    } else if (points.size() >= 8) {
      if (const auto circle = fit_circle(points)) outlines_.push_back(*circle);
    }
  }

  std::vector<SpaceSegment> segments_;  // in stream order
  std::vector<OutlineRecord> outlines_;  // in the order found
  ArcGroups groups_;
  std::vector<Point3> polyline_;
};

}  // namespace

std::vector<OutlineRecord> find_column_outlines(const double* stream, std::size_t len) {
  return ColumnSearch().run(stream, len);
}

}  // namespace velmo::plan

extern "C" std::size_t velmo_column_outlines(const double* stream, std::size_t stream_len,
                                             double* out, std::size_t out_capacity) {
  return velmo::run_guarded<std::size_t>(0, [&] {
    return velmo::copy_records(velmo::plan::find_column_outlines(stream, stream_len), out,
                               out_capacity);
  });
}
