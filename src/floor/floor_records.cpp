/*
 * Turns JSON requests into floor records and floor results back into JSON. The readers nest like
 * the data: a record reader calls the polygon list reader, which goes down through polygon and
 * ring to a point, with the one Reader moving forward through the text. The writers mirror that
 * nesting and emit their pieces in a fixed order on a shared Writer. normalized stands apart and
 * orders a rectangle's corners.
 */
#include "floor/floor_records.h"

namespace velmo::floor {

using json::Reader;
using json::Writer;

Point read_point(Reader& r) {
  const auto xy = r.numbers<2>();
  return {xy[0], xy[1]};
}

Ring read_ring(Reader& r) {
  Ring ring;
  r.list([&] { ring.push_back(read_point(r)); });
  return ring;
}

Polygon read_polygon(Reader& r) {
  Polygon polygon;
  r.list([&] { polygon.push_back(read_ring(r)); });
  return polygon;
}

std::vector<Polygon> read_polygons(Reader& r) {
  std::vector<Polygon> polygons;
  r.list([&] { polygons.push_back(read_polygon(r)); });
  return polygons;
}

std::vector<Rectangle> read_rectangles(Reader& r) {
  std::vector<Rectangle> rectangles;
  r.list([&] { rectangles.push_back(r.numbers<4>()); });
  return rectangles;
}

Group deserialize_group(Reader& r) {
  Group g;
  // field is the position of the key in this list, so the case numbers must follow its order;
  // since records may also come as plain arrays, reordering the list changes how such arrays are
  // read.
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

std::vector<Group> deserialize_groups(Reader& r) {
  std::vector<Group> groups;
  r.list([&] { groups.push_back(deserialize_group(r)); });
  return groups;
}

Scan deserialize_scan(Reader& r) {
  Scan s;
  json::read_record(r, {"groups", "existing", "uncertain_floors", "short"}, [&](std::size_t field) {
    switch (field) {
      case 0: s.groups = deserialize_groups(r); break;
      case 1: s.existing = read_polygons(r); break;
      case 2: s.uncertain_floors = read_rectangles(r); break;
      case 3: s.short_edge = r.number(); break;
    }
  });
  return s;
}

FramingPlan deserialize_framing_plan(Reader& r) {
  FramingPlan p;
  json::read_record(
      r, {"beams", "columns", "unsupported", "elevation_tolerance", "epsilon"},
      [&](std::size_t field) {
        switch (field) {
          case 0:
            r.list([&] {
              FramingBeam beam;
              // A beam comes as a pair, elevation first, then its polygons.
              r.tuple([&] { beam.elevation = r.number(); }, [&] { beam.polygons = read_polygons(r); });
              p.beams.push_back(std::move(beam));
            });
            break;
          case 1:
            r.list([&] {
              if (r.null()) {
                // A null still takes up a slot: after [null, axis] the axis sits at index 1, so
                // positions match the request's.
                p.columns.emplace_back();
              } else {
                p.columns.emplace_back(r.numbers<6>());
              }
            });
            break;
          case 2:
            r.list([&] { p.unsupported.push_back(r.numbers<6>()); });
            break;
          case 3: p.elevation_tolerance = r.number(); break;
          case 4: p.epsilon = r.number(); break;
        }
      });
  return p;
}

// The corners {5, 1, 2, 4} become {2, 1, 5, 4}. An x pair of (NaN, 3) gives minimum 3 and maximum
// NaN, so the result can still hold a NaN.
Rectangle normalized(const Rectangle& r) {
  // Written as comparisons, not std::min/max, so a NaN falls the way the scan expects.
  return {r[0] < r[2] ? r[0] : r[2], r[1] < r[3] ? r[1] : r[3], r[2] > r[0] ? r[2] : r[0],
          r[3] > r[1] ? r[3] : r[1]};
}

void write_point(Writer& w, const Point& p) { w.number_pair(p.x, p.y); }

void write_ring(Writer& w, const Ring& ring) {
  w.begin_array();
  for (const Point& p : ring) write_point(w, p);
  w.end_array();
}

void write_polygon(Writer& w, const Polygon& polygon) {
  w.begin_array();
  for (const Ring& ring : polygon) write_ring(w, ring);
  w.end_array();
}

std::string_view panel_status_name(PanelStatus s) {
  switch (s) {
    case PanelStatus::Ready: return "ready";
    case PanelStatus::Conflict: return "conflict";
    case PanelStatus::Existing: return "existing";
    case PanelStatus::Invalid: return "invalid";
    case PanelStatus::Unsupported: return "unsupported";
  }
  // Reached only by a value outside the enumeration, as each enumerator returns above.
  return "ready";
}

void serialize_panel(Writer& w, const Panel& panel) {
  w.begin_object();
  json::json_write_field(w, "elevation", panel.elevation);
  w.key("rings");
  w.begin_array();
  // Holes carry no mark of their own, so the order of the rings is what tells the outline from
  // them.
  for (const Ring& ring : panel.rings) write_ring(w, ring);
  w.end_array();
  json::json_write_field(w, "area", panel.area);
  json::json_write_field(w, "status", panel_status_name(panel.status));
  w.end_object();
}

void serialize_framing_level(Writer& w, const FramingLevel& level) {
  w.begin_object();
  json::json_write_field(w, "elevation", level.elevation);
  w.key("beams");
  w.begin_array();
  for (const Polygon& polygon : level.beams) write_polygon(w, polygon);
  w.end_array();
  w.key("cuts");
  w.begin_array();
  for (const Cut& cut : level.cuts) {
    // A cut has no keys: its index, its z and then its segment as a nested array of four, and a
    // reader depends on that order.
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
