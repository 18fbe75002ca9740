// The floor requests and results: value shapes, record readers and record writers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "geometry/plane.h"
#include "geometry/space.h"
#include "platform/prefetch.h"
#include "text_export/json_reader.h"
#include "text_export/json_writer.h"
#include "text_export/shape_records.h"

namespace velmo::floor {

using geometry::PlanSegment;
using geometry::Point;
using geometry::PolygonWithHoles;
using geometry::Rectangle;
using geometry::Ring;
using geometry::SpaceSegment;

// A polygon as read: rings in their order, none marked as the outline.
using Polygon = std::vector<Ring>;

struct Group {
  double elevation = 0;
  std::vector<Polygon> beams;
  std::vector<Polygon> columns;
  std::vector<Rectangle> uncertain;
};

struct Scan {
  std::vector<Group> groups;
  std::vector<Polygon> existing;
  std::vector<Rectangle> uncertain_floors;
  double short_edge = 0;  // "short"
};

struct FramingBeam {
  double elevation = 0;
  std::vector<Polygon> polygons;
};

struct FramingPlan {
  std::vector<FramingBeam> beams;
  std::vector<std::optional<SpaceSegment>> columns;  // a column without an axis keeps its index
  std::vector<SpaceSegment> unsupported;
  double elevation_tolerance = 0;
  double epsilon = 0;
};

enum class PanelStatus { Ready, Conflict, Existing, Invalid, Unsupported };

struct Panel {
  double elevation = 0;
  std::vector<Ring> rings;  // outline first, then holes
  double area = 0;
  PanelStatus status = PanelStatus::Ready;
};

struct Cut {
  std::uint64_t index = 0;
  double z = 0;
  PlanSegment segment{};
};

struct FramingLevel {
  double elevation = 0;
  std::vector<Polygon> beams;
  std::vector<Cut> cuts;
  std::vector<PlanSegment> uncertain;
};

// Readers: each record from an object by key or from an array in field order; shapes and tuples
// from arrays only. Throw json::ReadError.
Polygon read_polygon(json::Reader& r);
std::vector<Polygon> read_polygons(json::Reader& r);
std::vector<Rectangle> read_rectangles(json::Reader& r);
Group read_group(json::Reader& r);
std::vector<Group> read_groups(json::Reader& r);
Scan read_scan(json::Reader& r);
FramingPlan read_framing_plan(json::Reader& r);

// The floor scan's normalisation: x with x, y with y. A NaN makes the minimum take the pair's
// second value and the maximum its first.
Rectangle normalized(const Rectangle& r);

// Writers.
void write_polygon(json::Writer& w, const Polygon& polygon);

// A level's polygons lie scattered over the heap in request order, behind two indirections
// (ring headers, then points); walking them in level order waits on memory for each one. Called
// at each polygon `i` of a walk, this fetches the ring headers 16 polygons ahead and the points
// of the polygon 8 ahead, whose headers arrived meanwhile.
inline void prefetch_polygons_ahead(const std::vector<Polygon>& polygons, std::size_t i) {
  if (i + 16 < polygons.size()) prefetch(polygons[i + 16].data());
  if (i + 8 < polygons.size())
    for (const Ring& ring : polygons[i + 8]) prefetch(ring.data());
}
std::string_view panel_status_name(PanelStatus s);
void write_panel(json::Writer& w, const Panel& panel);
void write_framing_level(json::Writer& w, const FramingLevel& level);

}  // namespace velmo::floor
