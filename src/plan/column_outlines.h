// Column outlines: rectangles and circles recognised in drawn plan geometry, each given by its
// centre and sizes.
#pragma once

#include <cstddef>
#include <vector>

#include "plan/rectangles.h"

namespace velmo::plan {

static_assert(sizeof(OutlineRecord) == 6 * sizeof(double));

// The whole result of one geometry stream, in its final order.
std::vector<OutlineRecord> find_column_outlines(const double* stream, std::size_t len);

// Ascending by cy, cx, circle, length, width, angle, each in the IEEE 754 total order. Every
// field is a key, so the order in which outlines were found cannot reach the output.
void sort_outline_records(std::vector<OutlineRecord>& records);

}  // namespace velmo::plan
