/*
 * Reads floor scans and framing plans from JSON, and writes panels and framing levels back out.
 * The larger readers are composed of the smaller ones, all advancing one shared `Reader`, so
 * values must be consumed in the order the input holds them. The writers likewise share one
 * `Writer`, and each array or object they begin must be ended before the next sibling is written.
 */
#include "floor/floor_records.h"

namespace velmo::floor {

using json::read_ring;
using json::Reader;
using json::write_ring;
using json::Writer;

namespace {

SpaceSegment read_space_segment(Reader& r) {
  // The six numbers are flat in the input: 1, 2, 3, 4, 5, 6 becomes {1, 2, 3} and {4, 5, 6}.
  const auto v = r.numbers<6>();
  return {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}};
}

}  // namespace

Polygon read_polygon(Reader& r) {
  return r.collect<Ring>([&] { return read_ring(r); });
}

std::vector<Polygon> read_polygons(Reader& r) {
  return r.collect<Polygon>([&] { return read_polygon(r); });
}

std::vector<Rectangle> read_rectangles(Reader& r) {
  std::vector<Rectangle> rectangles;
  // The numbers are stored as they come, so opposite corners may be in either order; `normalized`
  // is a separate step.
  r.list([&] { rectangles.push_back(r.numbers<4>()); });
  return rectangles;
}

Group read_group(Reader& r) {
  Group g;
  // `field` is the position of the matched key in the list, so the case numbers must follow the
  // list's order. Moving a key without its case would store values in the wrong member.
  json::read_record(r, {"elevation", "beams", "columns", "uncertain"}, [&](std::size_t field) {
    switch (field) {
      case 0: g.elevation = r.number(); break;
      case 1: g.beams = read_polygons(r); break;
      case 2: g.columns = read_polygons(r); break;
      case 3: g.uncertain = read_rectangles(r); break;
    }
  });
  return g;
}

std::vector<Group> read_groups(Reader& r) {
  std::vector<Group> groups;
  r.list([&] { groups.push_back(read_group(r)); });
  return groups;
}

Scan read_scan(Reader& r) {
  Scan s;
  json::read_record(r, {"groups", "existing", "uncertain_floors", "short"}, [&](std::size_t field) {
    switch (field) {
      case 0: s.groups = read_groups(r); break;
      case 1: s.existing = read_polygons(r); break;
      case 2: s.uncertain_floors = read_rectangles(r); break;
      // The key "short" is a C++ keyword, so the member needs a different name.
      case 3: s.short_edge = r.number(); break;
    }
  });
  return s;
}

FramingPlan read_framing_plan(Reader& r) {
  FramingPlan p;
  json::read_record(
      r, {"beams", "columns", "unsupported", "elevation_tolerance", "epsilon"},
      [&](std::size_t field) {
        switch (field) {
          case 0:
            r.list([&] {
              FramingBeam beam;
              // A beam is a two-item tuple, not an object with keys: the order of these two
              // lambdas is the input format, elevation first.
              r.tuple([&] { beam.elevation = r.number(); }, [&] { beam.polygons = read_polygons(r); });
              p.beams.push_back(std::move(beam));
            });
            break;
          case 1:
            r.list([&] {
              if (r.null()) {
                // A null still adds a default-constructed element, so the columns keep the count
                // and positions of the input list.
                p.columns.emplace_back();
              } else {
                p.columns.emplace_back(read_space_segment(r));
              }
            });
            break;
          case 2:
            r.list([&] { p.unsupported.push_back(read_space_segment(r)); });
            break;
          case 3: p.elevation_tolerance = r.number(); break;
          case 4: p.epsilon = r.number(); break;
        }
      });
  return p;
}

// Orders each pair of coordinates, so {5, 1, 2, 4} becomes {2, 1, 5, 4}. Comparisons with NaN are
// false, so when one of a pair is NaN both of its tests take the second choice and the two values
// swap places: NaN in `r[0]` ends up in slot 2, with `r[2]` in slot 0.
Rectangle normalized(const Rectangle& r) {
  // Written as comparisons, not std::min/max, so a NaN falls the way the scan expects.
  return {r[0] < r[2] ? r[0] : r[2], r[1] < r[3] ? r[1] : r[3], r[2] > r[0] ? r[2] : r[0],
          r[3] > r[1] ? r[3] : r[1]};
}

void write_polygon(Writer& w, const Polygon& polygon) {
  w.begin_array();
  for (const Ring& ring : polygon) write_ring(w, ring);
  w.end_array();
}

// The views refer to string literals, so they stay valid for the whole run.
std::string_view panel_status_name(PanelStatus s) {
  switch (s) {
    case PanelStatus::Ready: return "ready";
    case PanelStatus::Conflict: return "conflict";
    case PanelStatus::Existing: return "existing";
    case PanelStatus::Invalid: return "invalid";
    case PanelStatus::Unsupported: return "unsupported";
  }
  // A value that matches no case is also written as "ready".
  return "ready";
}

void write_panel(Writer& w, const Panel& panel) {
  w.begin_object();
  json::json_write_field(w, "elevation", panel.elevation);
  w.key("rings");
  w.begin_array();
  for (const Ring& ring : panel.rings) write_ring(w, ring);
  w.end_array();
  json::json_write_field(w, "area", panel.area);
  json::json_write_field(w, "status", panel_status_name(panel.status));
  w.end_object();
}

void write_framing_level(Writer& w, const FramingLevel& level) {
  w.begin_object();
  json::json_write_field(w, "elevation", level.elevation);
  w.key("beams");
  w.begin_array();
  for (std::size_t i = 0; i < level.beams.size(); ++i) {
    prefetch_polygons_ahead(level.beams, i);
    write_polygon(w, level.beams[i]);
  }
  w.end_array();
  w.key("cuts");
  w.begin_array();
  for (const Cut& cut : level.cuts) {
    // A cut is a mixed array with the segment nested as its third item, [index, z, [segment
    // numbers]], whereas the uncertain segments below are flat arrays of numbers.
    w.begin_array();
    w.unsigned_integer(cut.index);
    w.number(cut.z);
    w.begin_array();
    for (double v : cut.segment) w.number(v);
    w.end_array();
    w.end_array();
  }
  w.end_array();
  w.key("uncertain");
  w.begin_array();
  for (const PlanSegment& s : level.uncertain) {
    w.begin_array();
    for (double v : s) w.number(v);
    w.end_array();
  }
  w.end_array();
  w.end_object();
}

}  // namespace velmo::floor
