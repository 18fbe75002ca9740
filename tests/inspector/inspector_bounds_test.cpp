/*
 * Checks velmo_inspector_bounds, which turns boxes of six doubles (minimum, then maximum) into
 * float corners around a common centre and into triangle indices. Accepted calls go through run,
 * which sizes the buffers and returns them filled; the tests then compare them with the corner
 * order and triangle table of geometry/box.h. Refused calls go straight to the export, with
 * buffers of the test's own, and must leave these untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "geometry/box.h"
#include "inspector/inspector_bounds.h"
#include "velmo_core.h"

namespace velmo::inspector {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Output {
  std::vector<float> vertices;
  std::vector<std::uint32_t> indices;
};

Output run(const std::vector<double>& boxes) {
  const std::size_t count = boxes.size() / 6;
  // Each box takes 24 floats (8 corners of 3 coordinates) and 36 indices (12 triangles). The fill
  // values differ from the expected results at most places, so an output left unwritten shows up.
  Output out{std::vector<float>(24 * count, -7.0f), std::vector<std::uint32_t>(36 * count, 7)};
  velmo_inspector_bounds(boxes.data(), count, out.vertices.data(), out.indices.data());
  return out;
}

void expect_same(float got, float want, const char* name, int k) {
  // NaN is unequal to itself, so EXPECT_EQ could not confirm an expected NaN.
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << name << " coordinate " << k;
  } else {
    EXPECT_EQ(got, want) << name << " coordinate " << k;
  }
}

// Corner 0 holds the centred minimum and corner 6 the widened maximum; the other six mix them.
TEST(InspectorBounds, Corners) {
  const float e = BOX_MIN_EXTENT;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The centre is the middle of the extent over the boxes of a case, so a box's result depends on
  // its neighbours. With boxes at 0 and 5000 it is 2500; floats there are 2^-12 apart, so adding e
  // rounds back to 2500. Near 1000 they are 2^-14 apart, and e survives as 2^-13. In the NaN case
  // x spans 0 to 4, so the centre is 2 and the second box's maximum becomes 2.
  const struct {
    const char* name;
    std::vector<double> boxes;
    std::size_t box;
    float lo[3], hi[3];
  } cases[] = {
      {"single box", {0, 0, 0, 2, 4, 6}, 0, {-1, -2, -3}, {1, 2, 3}},
      {"degenerate box", {3, 3, 3, 3, 3, 3}, 0, {0, 0, 0}, {e, e, e}},
      {"max below min", {1, 0, 0, 0, 2, 2}, 0, {0.5f, -1, -1}, {0.5f + e, 1, 1}},
      {"5000 ft apart: flat on x", {0, 0, 0, 0, 0, 0, 5000, 0, 0, 5000, 0, 0}, 1, {2500, 0, 0},
       {2500, e, e}},
      {"2000 ft apart: 2^-13 on x", {0, 0, 0, 0, 0, 0, 2000, 0, 0, 2000, 0, 0}, 0, {-1000, 0, 0},
       {-1000 + 0x1p-13f, e, e}},
      {"far from the origin keeps its size", {1e6, 1e6, 1e6, 1e6 + 0.5, 1e6 + 0.25, 1e6 + 2}, 0,
       {-0.25f, -0.125f, -1}, {0.25f, 0.125f, 1}},
      {"NaN min skipped in the centre", {0, 0, 0, 2, 2, 2, kNaN, 0, 0, 4, 2, 2}, 1, {nan, -1, -1},
       {2, 1, 1}},
  };
  for (const auto& c : cases) {
    const Output out = run(c.boxes);
    const float* v = out.vertices.data() + 24 * c.box;
    const auto corners = geometry::box_corners(geometry::Point3{c.lo[0], c.lo[1], c.lo[2]},
                                               geometry::Point3{c.hi[0], c.hi[1], c.hi[2]});
    for (int k = 0; k < 24; ++k) {
      // Three floats form a corner: k = 7 is coordinate 1 (y) of corner 2.
      const geometry::Point3& p = corners[static_cast<std::size_t>(k / 3)];
      expect_same(v[k], static_cast<float>(k % 3 == 0 ? p.x : k % 3 == 1 ? p.y : p.z), c.name, k);
    }
  }
}

TEST(InspectorBounds, IndicesAddressEachBoxsOwnVertices) {
  const Output out = run({0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3});
  for (std::size_t j = 0; j < 36; ++j) {
    EXPECT_EQ(out.indices[j], geometry::BOX_TRIANGLES[j]);
    // The second box's corners follow the first box's eight, so its indices are the same table
    // moved up by 8.
    EXPECT_EQ(out.indices[36 + j], geometry::BOX_TRIANGLES[j] + 8);
  }
}

TEST(InspectorBounds, RefusedCallsWriteNothing) {
  const double boxes[6] = {0, 0, 0, 1, 1, 1};
  // The buffers hold a single box, so the large counts must be refused before the first write.
  float vertices[24];
  std::uint32_t indices[36];
  const struct {
    const char* name;
    const double* boxes;
    std::size_t count;
    float* vertices;
    std::uint32_t* indices;
  } cases[] = {
      {"count 0", boxes, 0, vertices, indices},
      {"count 2^29", boxes, MAX_INSPECTOR_BOXES + 1, vertices, indices},
      {"count SIZE_MAX", boxes, SIZE_MAX, vertices, indices},
      {"no boxes", nullptr, 1, vertices, indices},
      {"no vertices", boxes, 1, nullptr, indices},
      {"no indices", boxes, 1, vertices, nullptr},
  };
  for (const auto& c : cases) {
    // Refilled for each case, so that a write in one case cannot be blamed on the next.
    std::fill(std::begin(vertices), std::end(vertices), -7.0f);
    std::fill(std::begin(indices), std::end(indices), 7u);
    velmo_inspector_bounds(c.boxes, c.count, c.vertices, c.indices);
    // Both buffers are checked even when one of the pointers passed is null: the other must not be
    // written either.
    EXPECT_EQ(std::count(std::begin(vertices), std::end(vertices), -7.0f), 24) << c.name;
    EXPECT_EQ(std::count(std::begin(indices), std::end(indices), 7u), 36) << c.name;
  }
}

}  // namespace
}  // namespace velmo::inspector
