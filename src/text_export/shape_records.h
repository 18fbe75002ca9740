// The plan shapes that several request and result formats share, read and written the one way:
// a point as an array of two numbers, a ring as an array of points.
#pragma once

#include "geometry/plane.h"
#include "text_export/json_reader.h"
#include "text_export/json_writer.h"

namespace velmo::json {

// From arrays only. Throw ReadError.
geometry::Point read_point(Reader& r);
geometry::Ring read_ring(Reader& r);

void write_point(Writer& w, const geometry::Point& p);
void write_ring(Writer& w, const geometry::Ring& ring);

}  // namespace velmo::json
