// Grid keep, 10,000 candidate segments against 10,000 existing ones: existing grid lines 1 ft
// apart along x and along y; half the candidates lie on existing lines (a stretch further on,
// some reversed, nudged within the tolerances), the others on new lines between them, which
// every later candidate must also pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "velmo_core.h"

namespace {

constexpr std::size_t kLines = 10'000;
constexpr double kDistanceTol = 0.01, kSineTol = 1e-4;

struct Grid {
  std::vector<double> segments;
  std::vector<double> existing;
  std::size_t kept = 0;
};

// Line k runs along x at y = k / 2 for even k, along y at x = k / 2 for odd k.
void put_line(std::vector<double>& out, std::size_t k, double offset, double from, double to) {
  const double at = static_cast<double>(k / 2) + offset;
  if (k % 2 == 0)
    out.insert(out.end(), {from, at, to, at});
  else
    out.insert(out.end(), {at, from, at, to});
}

Grid generated_grid() {
  Grid grid;
  for (std::size_t k = 0; k < kLines; ++k) put_line(grid.existing, k, 0, 0, 5000);
  for (std::size_t i = 0; i < kLines; ++i) {
    const std::size_t k = (i * 7919) % kLines;  // spread over the grid
    if (i % 2 == 0) {
      const bool reversed = i % 4 == 0;
      put_line(grid.segments, k, 0.5 * kDistanceTol, reversed ? 9000 : 6000,
               reversed ? 6000 : 9000);
    } else {
      put_line(grid.segments, k, 0.5, 0, 5000);  // halfway to the next line: new
      ++grid.kept;
    }
  }
  return grid;
}

void BM_GridKeep(benchmark::State& state) {
  const Grid grid = generated_grid();
  const std::size_t n = grid.segments.size() / 4, m = grid.existing.size() / 4;
  std::vector<std::uint8_t> flags(n);
  velmo_grid_keep(grid.segments.data(), n, grid.existing.data(), m, kDistanceTol, kSineTol,
                  flags.data());
  if (static_cast<std::size_t>(std::count(flags.begin(), flags.end(), 1)) != grid.kept) {
    state.SkipWithError("wrong number of kept segments");
    return;
  }
  for (auto _ : state) {
    velmo_grid_keep(grid.segments.data(), n, grid.existing.data(), m, kDistanceTol, kSineTol,
                    flags.data());
    benchmark::DoNotOptimize(flags.data());
  }
  state.counters["segments"] = static_cast<double>(n);
  state.counters["existing"] = static_cast<double>(m);
}

}  // namespace

BENCHMARK(BM_GridKeep)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
