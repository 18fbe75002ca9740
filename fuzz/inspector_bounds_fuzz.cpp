// Feeds velmo_inspector_bounds boxes built from the fuzzer's bytes, either as raw doubles (NaN,
// infinities, huge and tiny values) or as plan coordinates on a grid (flat and inverted boxes), with now and then a
// refused count. Checks that nothing is written past 8 vertices and 36 indices per box, that a
// refused call writes nothing, that every index addresses its own box's vertices, and that each
// box's maximum corner is not below its minimum.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "geometry/box.h"
#include "raw_array_fuzzing.h"
#include "inspector/inspector_bounds.h"
#include "velmo_core.h"

namespace {

constexpr std::size_t kGuard = 64;
constexpr float kFloatMark = -12345.0f;
constexpr std::uint32_t kIndexMark = 0xdeadbeef;

void check_guard(const std::vector<float>& v, std::size_t from) {
  for (std::size_t k = from; k < v.size(); ++k)
    if (std::memcmp(&v[k], &kFloatMark, sizeof(float)) != 0) std::abort();
}
void check_guard(const std::vector<std::uint32_t>& v, std::size_t from) {
  for (std::size_t k = from; k < v.size(); ++k)
    if (v[k] != kIndexMark) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmo::fuzz::Bytes bytes(data, size);
  const std::uint8_t mode = bytes.byte();
  std::vector<double> boxes;
  while (!bytes.empty()) boxes.push_back(mode & 1 ? bytes.raw() : bytes.coordinate());
  const std::size_t count = boxes.size() / 6;
  // A refused count must not read the boxes nor touch the buffers, whatever their size.
  const bool refused = (mode & 6) == 6;
  const std::size_t called = refused ? velmo::inspector::MAX_INSPECTOR_BOXES + 1 + mode : count;
  std::vector<float> vertices(24 * count + kGuard, kFloatMark);
  std::vector<std::uint32_t> indices(36 * count + kGuard, kIndexMark);
  velmo_inspector_bounds(boxes.data(), called, vertices.data(), indices.data());
  if (refused || count == 0) {
    check_guard(vertices, 0);
    check_guard(indices, 0);
    return 0;
  }
  check_guard(vertices, 24 * count);
  check_guard(indices, 36 * count);
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = 0; j < 36; ++j)
      if (indices[36 * i + j] != velmo::geometry::BOX_TRIANGLES[j] + 8 * i) std::abort();
    const float* lo = &vertices[24 * i];
    const float* hi = &vertices[24 * i + 18];
    for (int a = 0; a < 3; ++a)
      if (!std::isnan(lo[a]) && !std::isnan(hi[a]) && hi[a] < lo[a]) std::abort();
  }
  return 0;
}
