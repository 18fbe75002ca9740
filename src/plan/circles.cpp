#include "plan/circles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "geometry/total_order.h"

namespace velmo::plan {

using geometry::coincide;
using geometry::PI;
using geometry::TWO_PI;

namespace {

OutlineRecord circle_record(double cx, double cy, double radius) {
  return {cx, cy, radius + radius, radius + radius, 0.0, 1.0};
}

}  // namespace

std::vector<double> angular_steps(std::span<const PolarSample> samples) {
  const std::size_t n = samples.size();
  std::vector<double> steps(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double d = samples[(i + 1) % n].angle - samples[i].angle;
    const double x = std::fmod(d + PI, TWO_PI);
    steps[i] = (x < 0 ? x + TWO_PI : x) - PI;
  }
  return steps;
}

bool steps_are_monotonic(std::span<const double> steps) {
  if (steps.empty()) return false;
  const bool positive = steps[0] >= 0;
  for (double step : steps)
    if (!(std::fabs(step) <= PI / 2) || (step >= 0) != positive) return false;  // NaN fails
  return true;
}

bool ring_deviates(std::span<const PolarSample> samples, std::span<const Point3> points,
                   double h) {
  const double tol = std::max(0.02 * h, POINT_TOL);
  const double z0 = points[0].z;
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (std::fabs(samples[i].radius - h) > tol || std::fabs(points[i].z - z0) > POINT_TOL)
      return true;
  return false;
}

std::optional<OutlineRecord> fit_circle(std::span<const Point3> loop) {
  if (loop.empty()) return std::nullopt;
  double min_x = loop[0].x, max_x = loop[0].x, min_y = loop[0].y, max_y = loop[0].y;
  for (const Point3& p : loop) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  const double cx = (min_x + max_x) * 0.5;
  const double cy = (min_y + max_y) * 0.5;
  std::vector<PolarSample> samples(loop.size());
  double sum = 0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const double dx = loop[i].x - cx;
    const double dy = loop[i].y - cy;
    samples[i] = {std::hypot(dx, dy), std::atan2(dy, dx)};
    sum += samples[i].radius;
  }
  const double h = sum / static_cast<double>(loop.size());
  if (h <= POINT_TOL || ring_deviates(samples, loop, h)) return std::nullopt;
  const std::vector<double> steps = angular_steps(samples);
  if (!steps_are_monotonic(steps)) return std::nullopt;
  double total = 0;
  for (double step : steps) total += step;
  if (!(std::fabs(std::fabs(total) - TWO_PI) < ANGLE_TOL)) return std::nullopt;
  return circle_record(cx, cy, h);
}

namespace {

// A group is filed by its plan centre and radius rather than its space centre: a match lies
// within POINT_TOL on each of the three, so it is among the 27 cells all the same, and the rings
// that plans draw about one centre fall into cells of their own. Arcs stacked at many heights
// would share cells, but plan drawings hardly have them.
Point3 group_point(const Point3& centre, double radius) { return {centre.x, centre.y, radius}; }

}  // namespace

std::uint64_t ArcGroups::find(const Point3& centre, double radius) const {
  // The first group in creation order is the lowest index among the matches in the 27 cells,
  // whatever order the hash visits them in.
  std::uint64_t first = kNone;
  centres_.visit_near(centres_.key_of(group_point(centre, radius)), [&](std::uint64_t g) {
    const ArcGroup& group = groups_[g];
    if (g < first && coincide(group.centre, centre) &&
        std::fabs(group.radius - radius) <= POINT_TOL)
      first = g;
    return false;
  });
  return first;
}

void ArcGroups::add(const Point3& centre, double radius, const ArcInterval& interval) {
  const std::uint64_t g = find(centre, radius);
  if (g != kNone) {
    groups_[g].intervals.push_back(interval);
    return;
  }
  groups_.push_back({centre, radius, {interval}});
  centres_.insert(centres_.key_of(group_point(centre, radius)), groups_.size() - 1);
}

void add_arc(const Arc& arc, std::vector<OutlineRecord>& outlines, ArcGroups& groups) {
  if (!(arc.radius > POINT_TOL) || !(arc.sweep > 0)) return;
  const double s = std::fmod(arc.start, TWO_PI);
  const double sweep = std::min(arc.sweep, TWO_PI);
  if (sweep >= FULL_TURN) {
    outlines.push_back(circle_record(arc.centre.x, arc.centre.y, arc.radius));
    return;
  }
  const double start = s < 0 ? s + TWO_PI : s;
  groups.add(arc.centre, arc.radius, {start, start + sweep});
}

void sort_arc_intervals(std::vector<ArcInterval>& intervals) {
  // Intervals of one start meet the gap test alike, so their order cannot change the walk: an
  // unstable sort gives what a stable one would.
  std::sort(intervals.begin(), intervals.end(), [](const ArcInterval& a, const ArcInterval& b) {
    return geometry::total_order_key(a.start) < geometry::total_order_key(b.start);
  });
}

std::optional<OutlineRecord> arc_group_circle(ArcGroup& group) {
  std::vector<ArcInterval>& intervals = group.intervals;
  // The pieces past 2 pi come round to 0; they are appended and not examined again.
  const std::size_t n = intervals.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (intervals[i].end > TWO_PI) {
      const double end = intervals[i].end;
      intervals[i].end = TWO_PI;
      intervals.push_back({0.0, end - TWO_PI});
    }
  }
  sort_arc_intervals(intervals);
  double covered = 0.0;
  for (const ArcInterval& interval : intervals) {
    if (interval.start > covered + ANGLE_TOL) return std::nullopt;
    covered = std::max(covered, interval.end);
  }
  if (!(covered >= FULL_TURN)) return std::nullopt;
  return circle_record(group.centre.x, group.centre.y, group.radius);
}

}  // namespace velmo::plan
