// The "scene" action: the meshes of two model states packed for a viewer, one single-precision
// vertex buffer per state around a shared centre, each state held to a vertex budget.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "geometry/box.h"
#include "model_changes/change_records.h"
#include "text_export/json_writer.h"

namespace velmo::model_changes {

// Vertices each side may spend on meshes. Boxes are not held to it.
inline constexpr std::size_t SCENE_VERTEX_BUDGET = 63000;
inline constexpr std::size_t BOX_VERTEX_COUNT = geometry::BOX_TRIANGLES.size();
// Least extent of a fallback box on each axis, in feet, so that no box is drawn flat.
inline constexpr double BOX_MIN_EXTENT = 0.0001;
inline constexpr double MIN_SCENE_RADIUS = 0.01;

struct SceneCentre {
  Point3 centre;
  double radius;
};

// One drawn item. Its texts point into the request, which outlives the result.
struct MeshSpan {
  std::size_t count;
  bool fallback;
  std::string_view status;
  std::string_view uid;
};

struct SceneSide {
  std::vector<MeshSpan> spans;
  // 12 bytes per vertex: x, y, z as little-endian floats, relative to the scene centre.
  std::vector<std::uint8_t> vertices;
};

struct SceneResult {
  SceneSide before;
  SceneSide after;
  double radius;
};

// Over every mesh vertex and every raw bounds corner of both sides, drawn or not.
SceneCentre scene_centre_and_radius(std::span<const MeshItem> before,
                                    std::span<const MeshItem> after);
std::array<Point3, BOX_VERTEX_COUNT> box_triangle_vertices(const std::array<Point3, 8>& corners);
void append_vertex_bytes(std::vector<std::uint8_t>& bytes, std::span<const Point3> vertices,
                         const Point3& centre);
SceneSide build_scene_side(std::span<const MeshItem> items, const Point3& centre);
SceneResult build_scene(std::span<const MeshItem> before, std::span<const MeshItem> after);

// {"after": side, "before": side, "radius": r}; a side is {"spans": [...], "vertices": Base64}.
void write_scene_result(json::Writer& w, const SceneResult& scene);

}  // namespace velmo::model_changes
