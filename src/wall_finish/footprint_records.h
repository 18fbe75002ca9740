// The wall-finish footprint request and result records.
#pragma once

#include <vector>

#include "geometry/plane.h"
#include "text_export/json_reader.h"
#include "text_export/json_writer.h"

namespace velmo::wall_finish {

using geometry::Point;

// One vertex of the wall's centre line: its measure along the wall and its plan position.
struct PathVertex {
  double measure = 0;
  Point point{};
};

// One boundary segment of the finish region.
struct RegionEdge {
  Point a{};
  Point b{};
};

struct Footprint {
  std::vector<PathVertex> path;
  std::vector<RegionEdge> edges;
  double half_width = 0;
};

// A covered interval of the path, in its measure.
struct CoveredSpan {
  double start = 0;
  double end = 0;
};

// From an object by key or an array of the three fields; the vertices and edges are pairs taken
// from arrays only. Throws json::ReadError.
Footprint read_footprint(json::Reader& r);

void write_covered_spans(json::Writer& w, const std::vector<CoveredSpan>& spans);

}  // namespace velmo::wall_finish
