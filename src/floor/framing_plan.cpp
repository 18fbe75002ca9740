#include "floor/framing_plan.h"

#include <algorithm>

#include "platform/total_order.h"
#include "text_export/frame.h"
#include "velmo_core.h"

namespace velmo::floor {
namespace {

void sort_beams_by_elevation(std::vector<FramingBeam>& beams) {
  std::stable_sort(beams.begin(), beams.end(), [](const FramingBeam& a, const FramingBeam& b) {
    return total_order_key(a.elevation) < total_order_key(b.elevation);
  });
}

struct Extent {
  double min_x, min_y, max_x, max_y;
};

// The least and greatest coordinates over every point of the level, or false when it has none.
bool level_extent(const FramingLevel& level, Extent& e) {
  bool any = false;
  for (const Polygon& polygon : level.beams)
    for (const Ring& ring : polygon)
      for (const Point& p : ring) {
        if (!any) {
          e = {p.x, p.y, p.x, p.y};
          any = true;
          continue;
        }
        if (p.x < e.min_x) e.min_x = p.x;
        if (p.y < e.min_y) e.min_y = p.y;
        if (p.x > e.max_x) e.max_x = p.x;
        if (p.y > e.max_y) e.max_y = p.y;
      }
  return any;
}

void level_cuts(FramingLevel& level, const Extent& e,
                const std::vector<std::optional<SpaceSegment>>& columns, double epsilon) {
  const double elevation = level.elevation;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!columns[i]) continue;
    const auto& [x0, y0, z0, x1, y1, z1] = *columns[i];
    if (!(z0 - epsilon <= elevation && elevation <= z1 + epsilon)) continue;
    const double hx = x0 > x1 ? x0 : x1, lx = x0 > x1 ? x1 : x0;
    const double hy = y0 > y1 ? y0 : y1, ly = y0 > y1 ? y1 : y0;
    if (e.min_x > hx || e.min_y > hy || lx > e.max_x || ly > e.max_y) continue;
    const double bottom = z0 + epsilon;
    level.cuts.push_back(Cut{i, bottom > elevation ? bottom : elevation, {x0, y0, x1, y1}});
  }
}

}  // namespace

std::vector<FramingLevel> framing_levels(FramingPlan plan) {
  sort_beams_by_elevation(plan.beams);
  std::vector<FramingLevel> levels;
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
    Extent extent{};
    if (!level_extent(level, extent)) continue;
    for (const SpaceSegment& s : plan.unsupported) {
      if (s[2] - plan.elevation_tolerance <= level.elevation &&
          level.elevation <= s[5] + plan.elevation_tolerance)
        level.uncertain.push_back({s[0], s[1], s[3], s[4]});
    }
    level_cuts(level, extent, plan.columns, plan.epsilon);
  }
  return levels;
}

}  // namespace velmo::floor

extern "C" VELMO_API char* velmo_floor_framing_plan(const char* request_json) {
  using namespace velmo;
  return run_text_export(request_json, [](const char* text, json::Writer& out) {
    auto plan = parse_json(text, json::DepthRule::RecordFields, floor::deserialize_framing_plan);
    const auto levels = floor::framing_levels(std::move(plan));
    out.begin_array();
    for (const floor::FramingLevel& level : levels) floor::serialize_framing_level(out, level);
    out.end_array();
  });
}
