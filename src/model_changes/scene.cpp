/*
 * Packs two sets of mesh items into one vertex buffer per set, ready to be written as JSON. A
 * first pass over both sets fixes one centre and radius, and each set is then packed against that
 * centre, so the two buffers line up when drawn together. Packing spends a vertex budget item by
 * item: an item gets its mesh, a box made from its bounds, or nothing. Spans and vertex bytes are
 * appended in step, in item order, and the writer relies on that order because it emits no
 * offsets.
 */
#include "model_changes/scene.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace velmo::model_changes {

using geometry::greater_of;

static_assert(std::endian::native == std::endian::little,
              "vertex buffers are copied as the host holds floats, and viewers read little-endian");

SceneCentre scene_centre_and_radius(std::span<const MeshItem> before,
                                    std::span<const MeshItem> after) {
  geometry::Extent extent;
  bool any = false;
  for (std::span<const MeshItem> side : {before, after}) {
    for (const MeshItem& item : side) {
      for (const Point3& p : item.mesh) extent.take(p);
      any = any || !item.mesh.empty();
      if (item.bounds) {
        const Bounds& b = *item.bounds;
        extent.take({b[0], b[1], b[2]});
        extent.take({b[3], b[4], b[5]});
        any = true;
      }
    }
  }
  // With no vertex and no bounds on either side the extent has taken no point, so it is not read.
  if (!any) return {{0, 0, 0}, 1.0};
  // Half the diagonal of the extent: a 6 by 8 by 0 extent has a diagonal of 10 and a radius of 5.
  double radius = 0.5 * geometry::point_distance(extent.hi, extent.lo);
  // An infinite radius stays (and is written as null); a NaN one is no size at all.
  if (std::isnan(radius) || radius < MIN_SCENE_RADIUS) radius = MIN_SCENE_RADIUS;
  return {extent.centre(), radius};
}

// Looks up each triangle vertex in the index table, so corners shared by triangles are repeated
// and the result needs no index buffer.
std::array<Point3, BOX_VERTEX_COUNT> box_triangle_vertices(const std::array<Point3, 8>& corners) {
  std::array<Point3, BOX_VERTEX_COUNT> vertices;
  for (std::size_t j = 0; j < BOX_VERTEX_COUNT; ++j) vertices[j] = corners[geometry::BOX_TRIANGLES[j]];
  return vertices;
}

void append_vertex_bytes(std::vector<std::uint8_t>& bytes, std::span<const Point3> vertices,
                         const Point3& centre) {
  const std::size_t start = bytes.size();
  bytes.resize(start + 12 * vertices.size());
  // Taken after the resize, which may move the storage.
  std::uint8_t* out = bytes.data() + start;
  for (const Point3& v : vertices) {
    // Centred in double precision first, so that far-off models keep their detail.
    const float xyz[3] = {static_cast<float>(v.x - centre.x), static_cast<float>(v.y - centre.y),
                          static_cast<float>(v.z - centre.z)};
    std::memcpy(out, xyz, sizeof xyz);
    out += sizeof xyz;
  }
}

namespace {

// The item's bounds as given at the minimum, the maximum pushed out to at least BOX_MIN_EXTENT
// (also where the maximum lies below the minimum).
std::array<Point3, BOX_VERTEX_COUNT> fallback_box_vertices(const Bounds& b) {
  const Point3 lo{b[0], b[1], b[2]};
  const Point3 hi{greater_of(b[3], b[0] + BOX_MIN_EXTENT), greater_of(b[4], b[1] + BOX_MIN_EXTENT),
                  greater_of(b[5], b[2] + BOX_MIN_EXTENT)};
  return box_triangle_vertices(geometry::box_corners(lo, hi));
}

// A span states only its count; its first vertex is the sum of the counts before it.
void write_scene_side(json::Writer& w, const SceneSide& side) {
  w.begin_object();
  w.key("spans");
  w.begin_array();
  for (const MeshSpan& span : side.spans) {
    w.begin_object();
    w.key("count");
    w.unsigned_integer(span.count);
    w.key("fallback");
    w.boolean(span.fallback);
    json::json_write_field(w, "status", span.status);
    json::json_write_field(w, "uid", span.uid);
    w.end_object();
  }
  w.end_array();
  w.key("vertices");
  w.base64(side.vertices);
  w.end_object();
}

}  // namespace

SceneSide build_scene_side(std::span<const MeshItem> items, const Point3& centre) {
  SceneSide side;
  std::size_t budget = SCENE_VERTEX_BUDGET;
  const std::size_t n = items.size();
  for (std::size_t i = 0; i < n; ++i) {
    const MeshItem& item = items[i];
    // Room kept for a box for every later item, so an early large mesh cannot crowd them out.
    const std::size_t reserve = BOX_VERTEX_COUNT * (n - i - 1);
    // The subtraction is unsigned and would wrap once the reserve passes the budget. Room is then
    // 0, and every mesh gives way to its box.
    const std::size_t room = budget > reserve ? budget - reserve : 0;
    const std::size_t m = item.mesh.size();
    MeshSpan span{0, false, item.status, item.uid};
    // Only whole triangles are drawn: a mesh of 4 vertices falls through to the box, as an empty
    // one does.
    if (m != 0 && m % 3 == 0 && m <= room) {
      append_vertex_bytes(side.vertices, item.mesh, centre);
      span.count = m;
    } else if (item.bounds) {
      append_vertex_bytes(side.vertices, fallback_box_vertices(*item.bounds), centre);
      span.count = BOX_VERTEX_COUNT;
      span.fallback = true;
    } else {
      // Neither mesh nor bounds: no span and no bytes, so the result can hold fewer spans than
      // items.
      continue;
    }
    side.spans.push_back(span);
    // Boxes are added even when the budget is spent, so the subtraction stops at 0 instead of
    // wrapping.
    budget -= std::min(budget, span.count);
  }
  return side;
}

SceneResult build_scene(std::span<const MeshItem> before, std::span<const MeshItem> after) {
  const SceneCentre c = scene_centre_and_radius(before, after);
  SceneResult scene{build_scene_side(before, c.centre), {}, c.radius};
  scene.after = build_scene_side(after, c.centre);
  return scene;
}

// Keys in ascending byte order, as every object this export builds.
void write_scene_result(json::Writer& w, const SceneResult& scene) {
  w.begin_object();
  w.key("after");
  write_scene_side(w, scene.after);
  w.key("before");
  write_scene_side(w, scene.before);
  json::json_write_field(w, "radius", scene.radius);
  w.end_object();
}

}  // namespace velmo::model_changes
