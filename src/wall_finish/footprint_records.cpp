/*
 * Turns a footprint request into the path, edges and half width that covered_spans works on, and
 * writes its spans as number pairs.
 */
#include "wall_finish/footprint_records.h"

#include "text_export/shape_records.h"

namespace velmo::wall_finish {

Footprint read_footprint(json::Reader& r) {
  Footprint f;
  json::read_record(r, {"path", "edges", "half_width"}, [&](std::size_t field) {
    // Cases follow the positions in the name list above, so both must change together.
    switch (field) {
      case 0:
        r.list([&] {
          PathVertex v;
          // The measure comes first: [12.5, [3, 4]] is measure 12.5 at x 3, y 4.
          r.tuple([&] { v.measure = r.number(); }, [&] { v.point = json::read_point(r); });
          f.path.push_back(v);
        });
        break;
      case 1:
        r.list([&] {
          RegionEdge e;
          r.tuple([&] { e.a = json::read_point(r); }, [&] { e.b = json::read_point(r); });
          f.edges.push_back(e);
        });
        break;
      case 2: f.half_width = r.number(); break;
    }
  });
  return f;
}

void write_covered_spans(json::Writer& w, const std::vector<CoveredSpan>& spans) {
  w.begin_array();
  for (const CoveredSpan& s : spans) w.number_pair(s.start, s.end);
  w.end_array();
}

}  // namespace velmo::wall_finish
