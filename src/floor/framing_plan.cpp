/*
 * Beams are sorted by elevation and gathered into levels, and each level then collects the columns
 * that cross it and the unsupported segments near its height. The sort must come first, since
 * grouping only compares a beam with the last level opened. The plan is taken by value so that
 * polygons can be moved from the beams into the levels and from there be written out.
 */
#include "floor/framing_plan.h"

#include <algorithm>
#include <cstring>

#include "geometry/predicates.h"
#include "geometry/total_order.h"
#include "text_export/frame.h"
#include "velmo_core.h"

namespace velmo::floor {

using geometry::bounds_overlap;
using geometry::bounds_union;
using geometry::SpaceSegment;
using geometry::total_order_key;
namespace {

// The total order gives even NaN and -0 a fixed place, which plain < would not. Beams of equal
// elevation keep their request order, and so do their polygons within a level.
void sort_beams_by_elevation(std::vector<FramingBeam>& beams) {
  std::stable_sort(beams.begin(), beams.end(), [](const FramingBeam& a, const FramingBeam& b) {
    return total_order_key(a.elevation) < total_order_key(b.elevation);
  });
}

// The least and greatest coordinates over every point of the level; none when it has no point.
std::optional<Rectangle> level_rectangle(const FramingLevel& level) {
  std::optional<Rectangle> all;
  for (std::size_t i = 0; i < level.beams.size(); ++i) {
    prefetch_polygons_ahead(level.beams, i);
    for (const Ring& ring : level.beams[i])
      if (const auto r = ring_bounds(ring)) all = all ? bounds_union(*all, *r) : *r;
  }
  return all;
}

// Expects the first end of a column to be the lower one: if z0 exceeds z1 by more than twice
// epsilon, no elevation passes the range test. Columns without an axis are skipped, but the cut
// records the position in the full list, so indices still match the request.
void level_cuts(FramingLevel& level, const Rectangle& extent,
                const std::vector<std::optional<SpaceSegment>>& columns, double epsilon) {
  const double elevation = level.elevation;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!columns[i]) continue;
    const auto& [bottom_end, top_end] = *columns[i];
    const auto [x0, y0, z0] = bottom_end;
    const auto [x1, y1, z1] = top_end;
    if (!(z0 - epsilon <= elevation && elevation <= z1 + epsilon)) continue;
    // Boundary contact counts: the column's plan extent need only touch the level's.
    if (!bounds_overlap(extent, normalized({x0, y0, x1, y1}))) continue;
    // Near its lower end a column is cut slightly above that end. A column from 0 to 10 with
    // epsilon 0.1 is cut at 0.1 for a level at 0, and at 5 for a level at 5.
    const double bottom = z0 + epsilon;
    level.cuts.push_back(Cut{i, bottom > elevation ? bottom : elevation, {x0, y0, x1, y1}});
  }
}

}  // namespace

std::vector<FramingLevel> framing_levels(FramingPlan plan) {
  sort_beams_by_elevation(plan.beams);
  std::vector<FramingLevel> levels;
  // With a tolerance of 1, beams at 0, 0.8 and 1.5 give two levels: 0.8 joins the level at 0,
  // while 1.5 opens its own although it is only 0.7 above the beam before.
  for (FramingBeam& beam : plan.beams) {
    // Measured from the level's first beam, never the previous one, so levels cannot creep.
    if (!levels.empty() && plan.elevation_tolerance >= beam.elevation - levels.back().elevation) {
      auto& beams = levels.back().beams;
      beams.insert(beams.end(), std::make_move_iterator(beam.polygons.begin()),
                   std::make_move_iterator(beam.polygons.end()));
    } else {
      FramingLevel level;
      level.elevation = beam.elevation;
      level.beams = std::move(beam.polygons);
      levels.push_back(std::move(level));
    }
  }
  for (FramingLevel& level : levels) {
    const std::optional<Rectangle> extent = level_rectangle(level);
    // A level without any point stays in the result, with neither cuts nor uncertain segments.
    if (!extent) continue;
    // Chosen by height alone, both limits included; unlike columns, these segments are not tested
    // against the level's plan extent.
    for (const SpaceSegment& s : plan.unsupported) {
      if (s.start.z - plan.elevation_tolerance <= level.elevation &&
          level.elevation <= s.end.z + plan.elevation_tolerance)
        level.uncertain.push_back({s.start.x, s.start.y, s.end.x, s.end.y});
    }
    level_cuts(level, *extent, plan.columns, plan.epsilon);
  }
  return levels;
}

}  // namespace velmo::floor

extern "C" VELMO_API char* velmo_floor_framing_plan(const char* request_json) {
  using namespace velmo;
  return run_text_export(request_json, [](const char* text, json::Writer& out) {
    auto plan = parse_json(text, json::DepthRule::RecordFields, floor::read_framing_plan);
    // The levels write back the beams' polygons, as long as most of the request.
    out.buffer().reserve(std::strlen(text));
    const auto levels = floor::framing_levels(std::move(plan));
    out.begin_array();
    for (const floor::FramingLevel& level : levels) floor::write_framing_level(out, level);
    out.end_array();
  });
}
