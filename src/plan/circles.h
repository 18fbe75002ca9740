// Recognising circles: closed point loops that run once around a centre at a steady radius, and
// arcs about one centre and radius that together cover the full turn.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "geometry/space.h"
#include "geometry/units.h"
#include "plan/rectangles.h"
#include "plan/spatial_hash.h"

namespace velmo::plan {

using geometry::Point3;
using geometry::POINT_TOL;

// The tolerance of a loop's full-turn sum, the largest gap between the arcs of one circle, and
// the margin of a full turn.
inline constexpr double ANGLE_TOL = 0.002;
inline constexpr double FULL_TURN = geometry::TWO_PI - ANGLE_TOL;
static_assert(FULL_TURN == 6.2811853071795865);

struct PolarSample {
  double radius;
  double angle;
};

// The turn from each sample to the next, the last step closing the loop, wrapped into [-pi, pi).
std::vector<double> angular_steps(std::span<const PolarSample> samples);

// Every step no larger than a quarter turn and of the first step's sign (zero counting as
// positive); an empty list or a NaN step fails.
bool steps_are_monotonic(std::span<const double> steps);

// Some point off the mean radius `h` by more than 2 % of it (never less than POINT_TOL), or off
// the first point's height by more than POINT_TOL. `samples[i]` belongs to `points[i]`.
bool ring_deviates(std::span<const PolarSample> samples, std::span<const Point3> points, double h);

// The circle a closed loop (its closing point removed) draws about the centre of its plan
// bounding box, its diameter twice the mean radius; none unless it turns once, steadily.
std::optional<OutlineRecord> fit_circle(std::span<const Point3> loop);

// start in [0, 2 pi], end = start + sweep.
struct ArcInterval {
  double start;
  double end;
};

// The arcs of one circle: the centre and radius of the arc that opened it, never averaged.
struct ArcGroup {
  Point3 centre;
  double radius;
  std::vector<ArcInterval> intervals;  // in arrival order
};

struct Arc {
  Point3 centre;
  double radius;
  double start;
  double sweep;
};

// The arc groups of one plan, in creation order, filed in a spatial hash so that finding an
// arc's group looks only at the groups near its centre and radius.
class ArcGroups {
 public:
  static constexpr std::uint64_t kNone = UINT64_MAX;

  // The first group, in creation order, whose centre lies within POINT_TOL of `centre` and whose
  // radius differs from `radius` by at most POINT_TOL; kNone when there is none.
  std::uint64_t find(const Point3& centre, double radius) const;

  // Files the interval under the arc's group, opening a group for it when there is none.
  void add(const Point3& centre, double radius, const ArcInterval& interval);

  const std::vector<ArcGroup>& groups() const { return groups_; }
  std::vector<ArcGroup>& groups() { return groups_; }

 private:
  std::vector<ArcGroup> groups_;
  SpatialHash centres_{POINT_TOL};  // group indices by plan centre and radius
};

// An arc of (almost) a full turn is a circle at once; any other arc of positive sweep and a
// radius above POINT_TOL joins a group. Others are ignored.
void add_arc(const Arc& arc, std::vector<OutlineRecord>& outlines, ArcGroups& groups);

// By start, ascending, in the IEEE 754 total order.
void sort_arc_intervals(std::vector<ArcInterval>& intervals);

// The circle of a group whose intervals cover the full turn with no gap above ANGLE_TOL. Splits
// the intervals that pass 2 pi and sorts them, in place.
std::optional<OutlineRecord> arc_group_circle(ArcGroup& group);

}  // namespace velmo::plan
