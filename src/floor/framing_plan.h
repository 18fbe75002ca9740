#pragma once

#include <vector>

#include "floor/floor_records.h"

namespace velmo::floor {

// Groups the beams into levels and finds each level's cuts and uncertain segments.
std::vector<FramingLevel> framing_levels(FramingPlan plan);

}  // namespace velmo::floor
