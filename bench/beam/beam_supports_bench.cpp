// Beam supports over a generated site: 100 buildings, each with its own column grid (offset from
// its neighbours'), ten storeys of column boxes and the beam end points that rest on them or
// meet other beams between them. Beside it, std::sort of the points' x alone, in this binary.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "velmo_core.h"

namespace {

constexpr int kBuildings = 100;  // 10 x 10 on the site
constexpr int kStoreys = 10;
constexpr int kColumnsX = 10, kColumnsY = 10;  // per storey of one building
constexpr double kSpacing = 25;
constexpr double kStorey = 12;
constexpr int kEndsOnColumn = 6;  // beam ends on each box
constexpr int kEndsBetween = 4;   // per box, ends that meet beams between the columns

struct Site {
  std::vector<double> points;
  std::vector<double> boxes;
  std::size_t pairs = 0;
};

Site generated_site() {
  Site site;
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> offset(0, kSpacing);
  std::uniform_real_distribution<double> face(-0.7, 0.7);  // within a 1.5 ft column
  for (int b = 0; b < kBuildings; ++b) {
    const double ox = (b % 10) * 300.0 + offset(random);
    const double oy = (b / 10) * 300.0 + offset(random);
    for (int s = 0; s < kStoreys; ++s)
      for (int i = 0; i < kColumnsX; ++i)
        for (int j = 0; j < kColumnsY; ++j) {
          const double x = ox + i * kSpacing, y = oy + j * kSpacing, top = (s + 1) * kStorey;
          site.boxes.insert(site.boxes.end(),
                            {x - 0.75, y - 0.75, top - kStorey, x + 0.75, y + 0.75, top});
          for (int e = 0; e < kEndsOnColumn; ++e)
            site.points.insert(site.points.end(), {x + face(random), y + face(random), top});
          for (int e = 0; e < kEndsBetween; ++e)
            site.points.insert(site.points.end(),
                               {x + 5 + 15 * (e % 2), y + 3 + 5 * e + face(random), top});
        }
  }
  // Each end on a column rests on its box and on the box of the storey above, whose bottom it
  // touches.
  site.pairs = site.boxes.size() / 6 * kEndsOnColumn * 2 -
               kBuildings * kColumnsX * kColumnsY * kEndsOnColumn;
  // Shuffle the points, as a host lists them by beam rather than by place.
  std::vector<std::size_t> order(site.points.size() / 3);
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  std::vector<double> shuffled;
  shuffled.reserve(site.points.size());
  for (std::size_t i : order)
    shuffled.insert(shuffled.end(), site.points.begin() + 3 * i, site.points.begin() + 3 * i + 3);
  site.points = std::move(shuffled);
  return site;
}

const Site& site() {
  static const Site s = generated_site();
  return s;
}

void BM_BeamSupports(benchmark::State& state) {
  const Site& s = site();
  const std::size_t n = s.points.size() / 3, m = s.boxes.size() / 6;
  std::vector<std::uint64_t> pairs(2 * s.pairs);
  if (velmo_beam_supports(s.points.data(), n, s.boxes.data(), m, pairs.data(), s.pairs) !=
      s.pairs) {
    state.SkipWithError("wrong number of pairs");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        velmo_beam_supports(s.points.data(), n, s.boxes.data(), m, pairs.data(), s.pairs));
  }
  state.counters["points"] = static_cast<double>(n);
  state.counters["boxes"] = static_cast<double>(m);
  state.counters["pairs"] = static_cast<double>(s.pairs);
}

// The bare cost the export cannot avoid: ordering the points by x.
void BM_SortPointsByX(benchmark::State& state) {
  const Site& s = site();
  std::vector<double> x(s.points.size() / 3);
  for (auto _ : state) {
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = s.points[3 * i];
    std::sort(x.begin(), x.end());
    benchmark::DoNotOptimize(x.data());
  }
}

}  // namespace

BENCHMARK(BM_BeamSupports)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortPointsByX)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
