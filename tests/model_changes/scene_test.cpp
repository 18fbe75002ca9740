/*
 * Checks how two lists of meshes become two buffers of triangle vertices with one shared centre
 * and radius. Whole requests go through run and are compared as text, while the budget, centre and
 * vertex tests call the builders directly and look at one stage at a time. The stages build on
 * each other: the extent of both lists gives the centre, the centre is subtracted from the
 * vertices of a side, and the spans tell which item a stretch of vertices belongs to. Spans hold
 * views into the items, so a test that reads them has to keep its items alive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "model_changes/scene.h"
#include "request_text.h"
#include "velmo_core.h"

namespace velmo::model_changes {
namespace {

using testing::run;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Bounds decide what becomes of a mesh that cannot be drawn: with them it gets a fallback box,
// without them no span at all.
MeshItem item(std::string uid, Mesh mesh, std::optional<Bounds> bounds = std::nullopt) {
  return {std::move(uid), "s", std::move(mesh), bounds};
}

// A mesh of m vertices along x, its own extent.
Mesh mesh_of(std::size_t m) {
  Mesh mesh(m);
  // x cycles through 0 to 6, so a mesh of 63000 vertices has the same small extent as one of 7,
  // while mesh_of(4) ends at x = 3.
  for (std::size_t k = 0; k < m; ++k) mesh[k] = {static_cast<double>(k % 7), 0, 0};
  return mesh;
}

// The spans of the result point into the items, which are gone: read only the vertices.
SceneResult scene(const std::vector<MeshItem>& before, const std::vector<MeshItem>& after = {}) {
  return build_scene(before, after);
}

std::vector<float> floats(const SceneSide& side) {
  // A vertex is three 4-byte floats, so float k belongs to vertex k / 3 and axis k % 3. The bytes
  // are copied, not cast, because a byte buffer promises no float alignment. Their count has to be
  // a multiple of 4 for the copy to fit.
  std::vector<float> out(side.vertices.size() / 4);
  std::memcpy(out.data(), side.vertices.data(), side.vertices.size());
  return out;
}

TEST(Scene, WholeResultsAsWritten) {
  // Three vertices equal to the centre become 3 * 3 * 4 = 36 zero bytes, and base64 turns 3 bytes
  // into 4 characters, which makes 48.
  const std::string three_zeros(48, 'A');
  const struct {
    const char* name;
    std::string request;
    std::string result;
  } cases[] = {
      {"empty lists", R"({"action":"scene","before":[],"after":[]})",
       R"({"after":{"spans":[],"vertices":""},"before":{"spans":[],"vertices":""},"radius":1.0})"},
      {"three equal vertices", R"(["scene",[["a","new",[[5,6,7],[5,6,7],[5,6,7]],null]],[]])",
       R"({"after":{"spans":[],"vertices":""},"before":{"spans":[{"count":3,"fallback":false,)"
       R"("status":"new","uid":"a"}],"vertices":")" + three_zeros + R"("},"radius":0.01})"},
      {"one vertex, no bounds: no span, yet the point sets the radius",
       R"(["scene",[],[{"uid":"u","status":"","mesh":[[1,2,3]]}]])",
       R"({"after":{"spans":[],"vertices":""},"before":{"spans":[],"vertices":""},"radius":0.01})"},
      {"infinite radius is null",
       R"(["scene",[],[["a","s",[[-1e308,0,0],[1e308,0,0],[0,0,0]],null]]])",
       R"({"after":{"spans":[{"count":3,"fallback":false,"status":"s","uid":"a"}],)"
       R"("vertices":"AACA/wAAAAAAAAAAAACAfwAAAAAAAAAAAAAAAAAAAAAAAAAA"},)"
       R"("before":{"spans":[],"vertices":""},"radius":null})"},
  };
  // The text is compared whole, so key order and number format count too: the radius of two empty
  // lists is written 1.0, not 1.
  for (const auto& c : cases) EXPECT_EQ(run(c.request), c.result) << c.name;
}

// Each side starts with its own budget; a mesh is drawn only while the room left after keeping a
// box for every later item holds it.
TEST(Scene, SpansWithinTheBudget) {
  constexpr Bounds box{0, 0, 0, 1, 1, 1};
  const struct {
    const char* name;
    // The sizes straddle two limits: 63000 vertices for a side and 36 for a box (12 triangles of
    // 3). With one item still to come, the first may use 63000 - 36 = 62964, so a mesh of 62967 is
    // boxed or left out although it would fit alone. The reserve is held even where the later item
    // has no bounds.
    std::vector<MeshItem> items;
    const char* spans;  // uid:count, F for a fallback box
  } cases[] = {
      {"budget exactly", {item("a", mesh_of(63000))}, "a:63000 "},
      {"over the budget, boxed", {item("a", mesh_of(63003), box)}, "a:36F "},
      {"over the budget, no bounds", {item("a", mesh_of(63003))}, ""},
      {"reserve for a later item", {item("a", mesh_of(63000 - 33), box), item("b", mesh_of(3))},
       "a:36F b:3 "},
      {"reserve, no bounds", {item("a", mesh_of(63000 - 33)), item("b", mesh_of(3))}, "b:3 "},
      {"reserve met exactly", {item("a", mesh_of(63000 - 36)), item("b", mesh_of(36))},
       "a:62964 b:36 "},
      {"later item over what is left", {item("a", mesh_of(63000 - 36)), item("b", mesh_of(39), box)},
       "a:62964 b:36F "},
      {"not a multiple of 3", {item("a", mesh_of(4), box), item("b", mesh_of(4))}, "a:36F "},
      {"empty mesh", {item("a", {}, box), item("b", {})}, "a:36F "},
      {"left-out item spends nothing", {item("a", mesh_of(63003)), item("b", mesh_of(62997))},
       "b:62997 "},
  };
  for (const auto& c : cases) {
    std::string spans;
    // The loop binds to a member of the temporary result, which keeps the whole result alive until
    // the loop ends; the uids stay readable because c.items outlives it.
    for (const MeshSpan& s : build_scene_side(c.items, {0, 0, 0}).spans)
      spans += std::string(s.uid) + ":" + std::to_string(s.count) + (s.fallback ? "F " : " ");
    EXPECT_EQ(spans, c.spans) << c.name;
  }

  // Boxes are not held to the budget: 2000 of them take 2000 * 36 = 72000 vertices, more than
  // 63000, and still all appear.
  std::vector<MeshItem> boxed(2000, item("b", {}, box));
  const SceneSide side = build_scene_side(boxed, {0, 0, 0});
  EXPECT_EQ(side.spans.size(), 2000u);
  EXPECT_EQ(side.vertices.size(), 72000u * 12);
}

TEST(Scene, CentreAndRadius) {
  const struct {
    const char* name;
    // The expected centre is the middle of the joint extent and the radius half its diagonal, with
    // 0.01 as the least. In the NaN case x is taken from 2 and 0, y from 0 and 2, z from 0, 2 and
    // 0, giving (1, 1, 1); dropping whole vertices would leave (0, 2, 0) alone.
    std::vector<MeshItem> before, after;
    Point3 centre;
    double radius;
  } cases[] = {
      {"one point", {item("a", {{5, 6, 7}, {5, 6, 7}, {5, 6, 7}})}, {}, {5, 6, 7}, 0.01},
      {"shared across sides", {item("a", {{0, 0, 0}})}, {item("b", {{10, 4, 0}})}, {5, 2, 0},
       0.5 * std::hypot(10.0, 4.0)},
      {"undrawn mesh and raw inverted bounds count",
       {item("a", mesh_of(4)), item("b", {}, Bounds{8, 1, 1, 7, 0, 0})}, {}, {4, 0.5, 0.5},
       0.5 * std::sqrt(64.0 + 1 + 1)},
      {"NaN coordinates skipped", {item("a", {{kNaN, 0, 0}, {2, kNaN, 2}, {0, 2, 0}})}, {}, {1, 1, 1},
       std::sqrt(3.0)},
      {"infinite", {item("a", {{-kInf, 0, 0}, {0, 0, 0}})}, {}, {-kInf, 0, 0}, kInf},
  };
  for (const auto& c : cases) {
    const SceneCentre got = scene_centre_and_radius(c.before, c.after);
    EXPECT_EQ(got.centre.x, c.centre.x) << c.name;
    EXPECT_EQ(got.centre.y, c.centre.y) << c.name;
    EXPECT_EQ(got.centre.z, c.centre.z) << c.name;
    EXPECT_DOUBLE_EQ(got.radius, c.radius) << c.name;
  }
}

TEST(Scene, VertexBytes) {
  // Round to nearest (0.1f lies above 0.1), centred in double before rounding, overflow to
  // infinity.
  const SceneResult near = scene({item("a", {{0.1, 0, 0}, {-0.1, 0, 0}, {0, 0, 0}})});
  EXPECT_EQ(floats(near.before)[0], 0.1f);
  // Near 1e6 neighbouring floats are 0.0625 apart, so rounding before the centre is subtracted
  // would wipe out offsets of 0.001. Floats 0 and 6 are the x of the first and third vertex.
  const SceneResult far =
      scene({item("a", {{1e6, 0, 0}, {1e6 + 0.001, 0, 0}, {1e6 + 0.002, 0, 0}})});
  EXPECT_NEAR(floats(far.before)[0], -0.001, 1e-9);
  EXPECT_NEAR(floats(far.before)[6], 0.001, 1e-9);
  const SceneResult huge = scene({item("a", {{1e300, 0, 0}, {-1e300, 0, 0}, {0, 0, 0}})});
  EXPECT_EQ(floats(huge.before)[0], std::numeric_limits<float>::infinity());
  EXPECT_EQ(floats(huge.before)[3], -std::numeric_limits<float>::infinity());

  // A box is widened at the minimum on an axis whose bounds are inverted or flat, kept as
  // given elsewhere; the raw corners still set the centre (1.5, 0.5, 0.5).
  const SceneResult box = scene({item("a", {}, Bounds{2, 0, 0.5, 1, 1, 0.5})});
  const std::vector<float> v = floats(box.before);
  ASSERT_EQ(v.size(), 36u * 3);
  constexpr float kInfF = std::numeric_limits<float>::infinity();
  float lo[3] = {kInfF, kInfF, kInfF}, hi[3] = {-kInfF, -kInfF, -kInfF};
  for (std::size_t k = 0; k < v.size(); ++k) {
    lo[k % 3] = std::min(lo[k % 3], v[k]);
    hi[k % 3] = std::max(hi[k % 3], v[k]);
  }
  // On x the bounds run from 2 down to 1, so the box spans 2 to 2.0001, which is 0.5 to 0.5001
  // after subtracting the centre 1.5. On z the flat 0.5 becomes 0 to 0.0001 in the same way.
  EXPECT_EQ(lo[0], 0.5f);
  EXPECT_NEAR(hi[0], 0.5001, 1e-7);
  EXPECT_EQ(lo[1], -0.5f);
  EXPECT_EQ(hi[1], 0.5f);
  EXPECT_EQ(lo[2], 0.0f);
  EXPECT_NEAR(hi[2], 0.0001, 1e-9);
  // Its first triangle is corners 0, 2, 1.
  EXPECT_EQ(v[0], lo[0]);
  // In x and y, corner 0 is (low, low), corner 2 (high, high) and corner 1 (high, low). They start
  // at floats 0, 3 and 6; the order fixes which way the triangle winds.
  EXPECT_EQ(v[1], lo[1]);
  EXPECT_EQ(v[3], hi[0]);
  EXPECT_EQ(v[4], hi[1]);
  EXPECT_EQ(v[6], hi[0]);
  EXPECT_EQ(v[7], lo[1]);

  // One mesh on both sides, drawn with one centre, gives the same bytes in both buffers.
  const Mesh shared{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  // The extra mesh reaches down to the origin and moves the joint centre to (3.5, 4, 4.5). Centred
  // by itself, the first side would use (4, 5, 6) and its bytes would differ.
  const SceneResult both = scene({item("a", shared)}, {item("a", shared), item("b", mesh_of(6))});
  ASSERT_EQ(both.after.vertices.size(), 9u * 12);
  EXPECT_TRUE(std::equal(both.before.vertices.begin(), both.before.vertices.end(),
                         both.after.vertices.begin()));
}

// A mesh of ten million vertices is read through and boxed: the budget, not the mesh, bounds
// the result.
TEST(Scene, TenMillionVertexMeshIsBoxed) {
  constexpr std::size_t kVertices = 10'000'000;
  std::string request = R"({"action":"scene","after":[],"before":[{"uid":"big","status":"s","mesh":[)";
  // A vertex takes 8 characters with its comma, so about 80 MB are reserved at once instead of
  // being copied again and again as the string grows.
  request.reserve(request.size() + 8 * kVertices + 64);
  for (std::size_t k = 0; k < kVertices; ++k) request += k ? ",[1,2,3]" : "[1,2,3]";
  request += R"(],"bounds":[0,0,0,1,1,1]}]})";
  const std::string result = run(request);
  // This stops the test before the next check could print a huge result whole. The 36 vertices of
  // the box are 432 bytes, or 576 characters of base64, well below the limit.
  ASSERT_LT(result.size(), 4096u) << result.substr(0, 200);
  EXPECT_NE(result.find(R"({"count":36,"fallback":true,"status":"s","uid":"big"})"), std::string::npos)
      << result;
}

}  // namespace
}  // namespace velmo::model_changes
