// Box meshes for the inspector view: single-precision corners around the centre of all boxes
// and 32-bit triangle indices, written straight into the caller's buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmo::inspector {

// Least extent of a box on each axis, added after centring in single precision.
inline constexpr float BOX_MIN_EXTENT = 1e-4f;

// The largest count whose vertex numbers (8 per box) all fit the 32-bit indices.
inline constexpr std::size_t MAX_INSPECTOR_BOXES = (std::size_t{1} << 29) - 1;

inline constexpr std::size_t BOX_CORNER_FLOATS = 24;
inline constexpr std::size_t BOX_INDEX_COUNT = 36;

// The 36 indices of box `box`: its triangles over its own 8 vertices of the shared buffer.
void inspector_box_indices(std::size_t box, std::uint32_t* out);

}  // namespace velmo::inspector
