// Box meshes for 10,000,000 element boxes (2.4 GB of vertices and indices), beside a plain loop
// that writes as many bytes: the export should run at the speed of memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "geometry/box.h"
#include "inspector/inspector_bounds.h"
#include "velmo_core.h"

namespace {

constexpr std::size_t BOXES = 10000000;

struct Buffers {
  std::vector<double> boxes;
  std::vector<float> vertices;
  std::vector<std::uint32_t> indices;
};

// Boxes of 0.5 to 20 ft over a 2,000 ft site, every thousandth one flat on x.
Buffers& buffers() {
  static Buffers b = [] {
    Buffers out;
    out.boxes.resize(6 * BOXES);
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> site(-1000.0, 1000.0), size(0.5, 20.0);
    for (std::size_t i = 0; i < BOXES; ++i) {
      double* box = &out.boxes[6 * i];
      for (int a = 0; a < 3; ++a) {
        box[a] = site(random);
        box[a + 3] = box[a] + (a == 0 && i % 1000 == 0 ? 0.0 : size(random));
      }
    }
    out.vertices.resize(24 * BOXES);
    out.indices.resize(36 * BOXES);
    return out;
  }();
  return b;
}

// The export against the direct arithmetic on a sample of boxes: corners 0 and 6 and each
// box's indices.
bool result_is_right(const Buffers& b) {
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (std::size_t i = 0; i < BOXES; ++i)
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], b.boxes[6 * i + a]);
      hi[a] = std::max(hi[a], b.boxes[6 * i + a + 3]);
    }
  for (std::size_t i = 0; i < BOXES; i += 99991) {
    for (int a = 0; a < 3; ++a) {
      const double c = (lo[a] + hi[a]) * 0.5;
      const float l = static_cast<float>(b.boxes[6 * i + a] - c);
      const float h = std::max(static_cast<float>(b.boxes[6 * i + a + 3] - c), l + velmo::inspector::BOX_MIN_EXTENT);
      if (b.vertices[24 * i + a] != l || b.vertices[24 * i + 18 + a] != h) return false;
    }
    for (std::size_t j = 0; j < 36; ++j)
      if (b.indices[36 * i + j] != velmo::geometry::BOX_TRIANGLES[j] + 8 * i) return false;
  }
  return true;
}

void count_bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BOXES * (24 * 4 + 36 * 4)));
}

void BM_InspectorBounds(benchmark::State& state) {
  Buffers& b = buffers();
  velmo_inspector_bounds(b.boxes.data(), BOXES, b.vertices.data(), b.indices.data());
  if (!result_is_right(b)) {
    state.SkipWithError("wrong box mesh");
    return;
  }
  for (auto _ : state) {
    velmo_inspector_bounds(b.boxes.data(), BOXES, b.vertices.data(), b.indices.data());
    benchmark::ClobberMemory();
  }
  count_bytes(state);
}
BENCHMARK(BM_InspectorBounds)->Unit(benchmark::kMillisecond);

// The same bytes written by the simplest loop, values that change per element so that it stays
// a loop of stores.
void BM_PlainWrite(benchmark::State& state) {
  Buffers& b = buffers();
  for (auto _ : state) {
    for (std::size_t k = 0; k < b.vertices.size(); ++k) b.vertices[k] = static_cast<float>(k & 7);
    for (std::size_t k = 0; k < b.indices.size(); ++k) b.indices[k] = static_cast<std::uint32_t>(k);
    benchmark::ClobberMemory();
  }
  count_bytes(state);
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
