// Beam detection: beams recognised in drawn plan geometry, as closed rectangles or as pairs of
// parallel lines, and a record for every other line saying why it is no beam.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/space.h"

namespace velmo::beam {

enum class BeamStatus { Beam = 0, Unpaired = 1, Ambiguous = 2, Rejected = 3 };

// The output record, 8 doubles: an axis (or a single line) end to end, its width, its status.
struct BeamRecord {
  double x0, y0, z0;
  double x1, y1, z1;
  double width;   // 0.0 for a record that stands for a single line
  double status;  // a BeamStatus
};
static_assert(sizeof(BeamRecord) == 8 * sizeof(double));

struct BeamLimits {
  double min_width;
  double max_width;
  double min_length;
};

// A segment no steeper than 45 degrees runs towards increasing x, a steeper one towards
// increasing y.
geometry::SpaceSegment orient_line(const geometry::SpaceSegment& s);

// The whole result of one geometry stream, in its final order.
std::vector<BeamRecord> detect_beams(const double* stream, std::size_t len,
                                     const BeamLimits& limits);

// Ascending by all eight fields in the IEEE 754 total order.
void sort_beam_records(std::vector<BeamRecord>& records);

}  // namespace velmo::beam
