#pragma once

#include <vector>

#include "floor/floor_records.h"

namespace velmo::floor {

// One square millimetre in square feet: an area at or below it counts as empty.
inline constexpr double AREA_TOL = geometry::SQ_MM_IN_SQ_FEET;
// How far the rectangle the panels are cut from reaches beyond a group's framing.
inline constexpr double OUTER_MARGIN = 1.0;

struct ScanResult {
  std::vector<std::vector<Ring>> framing;  // canonical rings of every framing outline
  std::vector<Panel> panels;               // sorted
};

// Merges each group's beams and the columns touching them into framing outlines, cuts the bays
// out as panels and gives each its status.
ScanResult floor_scan(const Scan& scan);

void write_scan_result(json::Writer& w, const ScanResult& result);

}  // namespace velmo::floor
