// Which stretches of a wall's centre line a finish region covers.
#pragma once

#include <vector>

#include "wall_finish/footprint_records.h"

namespace velmo::wall_finish {

// The one tolerance of the footprint: shorter path segments are skipped, closer breakpoints merge,
// spans whose ends come this close join.
inline constexpr double LENGTH_EPS = 1e-8;

// The covered spans in the path's measure, in the order they are made.
std::vector<CoveredSpan> covered_spans(const Footprint& footprint);

}  // namespace velmo::wall_finish
