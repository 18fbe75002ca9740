/*
 * A ring passes point by point through the point functions, so its order stays as given and a
 * closing point is neither added nor dropped here.
 */
#include "text_export/shape_records.h"

namespace velmo::json {

geometry::Point read_point(Reader& r) {
  const auto xy = r.numbers<2>();
  return {xy[0], xy[1]};
}

geometry::Ring read_ring(Reader& r) {
  return r.collect<geometry::Point>([&] { return read_point(r); });
}

void write_point(Writer& w, const geometry::Point& p) { w.number_pair(p.x, p.y); }

void write_ring(Writer& w, const geometry::Ring& ring) {
  w.begin_array();
  for (const geometry::Point& p : ring) write_point(w, p);
  w.end_array();
}

}  // namespace velmo::json
