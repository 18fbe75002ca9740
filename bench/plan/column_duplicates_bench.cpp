// Column duplicates, 10,000 candidate columns against 10,000 existing axes: a 25 ft column grid
// of 1,000 positions over ten storeys, a tenth of the axes leaning. Half the candidates stand
// within 15 mm of an axis on their storey; the others stand between grid positions, so they
// test every axis.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "velmo_core.h"

namespace {

constexpr int kStoreys = 10;
constexpr int kRows = 25, kColumns = 40;  // grid positions per storey
constexpr double kSpacing = 25, kStorey = 12;

struct Plan {
  std::vector<double> columns;
  std::vector<double> axes;
  std::size_t duplicates = 0;
};

Plan generated_plan() {
  Plan plan;
  for (int s = 0; s < kStoreys; ++s)
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) {
        const double x = c * kSpacing, y = r * kSpacing, z = s * kStorey;
        const bool leaning = (r * kColumns + c) % 10 == 0;
        plan.axes.insert(plan.axes.end(), {x, y, z, x + (leaning ? 1.0 : 0.0), y, z + kStorey});
        if ((r + c) % 2 == 0) {
          // Over the axis at mid-storey height, 10 mm off.
          plan.columns.insert(plan.columns.end(),
                              {x + (leaning ? 0.5 : 0.0) + 0.0328, y, z + 2, z + kStorey - 2});
          ++plan.duplicates;
        } else {
          plan.columns.insert(plan.columns.end(),
                              {x + 0.5 * kSpacing, y + 0.5 * kSpacing, z, z + kStorey});
        }
      }
  return plan;
}

void BM_ColumnDuplicates(benchmark::State& state) {
  const Plan plan = generated_plan();
  const std::size_t n = plan.columns.size() / 4, m = plan.axes.size() / 6;
  std::vector<std::uint8_t> flags(n);
  velmo_column_duplicates(plan.columns.data(), n, plan.axes.data(), m, flags.data());
  if (static_cast<std::size_t>(std::count(flags.begin(), flags.end(), 1)) != plan.duplicates) {
    state.SkipWithError("wrong number of duplicates");
    return;
  }
  for (auto _ : state) {
    velmo_column_duplicates(plan.columns.data(), n, plan.axes.data(), m, flags.data());
    benchmark::DoNotOptimize(flags.data());
  }
  state.counters["columns"] = static_cast<double>(n);
  state.counters["axes"] = static_cast<double>(m);
}

}  // namespace

BENCHMARK(BM_ColumnDuplicates)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
