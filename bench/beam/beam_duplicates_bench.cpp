// Duplicate flags over a generated framing plan: existing beams between the nodes of a 20 ft
// grid on four levels, and candidates that copy them (exactly, or reversed and nudged within
// the tolerance) or miss them (moved by three tolerances, or a level up).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "velmo_core.h"

namespace {

// Builds a framing plan with a known number of duplicates, checks once that velmo_beam_duplicates
// flags exactly that many, then times the same call on the same buffers. A beam is five
// consecutive doubles, its two plan ends and one elevation, so vector sizes are divided by five to
// get counts. The existing beams are complete before the candidates are derived from them, one
// candidate per beam.
constexpr double kTolerance = 0.01;
constexpr int kLevels = 4;

struct Plan {
  std::vector<double> existing;
  std::vector<double> candidates;
  std::size_t duplicates = 0;
};

// Half the candidates are duplicates; with `shuffled` they come in random order rather than in
// the drawing order of the existing beams.
Plan generated_plan(std::size_t count, bool shuffled) {
  Plan plan;
  const std::size_t per_level = count / kLevels;
  // Each node starts two beams, one along x and one along y. For 10,000 beams a level has 2,500
  // beams on 1,250 nodes, in rows of 35 + 1 = 36.
  const std::size_t nodes_per_row = static_cast<std::size_t>(std::sqrt(per_level / 2.0)) + 1;
  for (int level = 0; level < kLevels; ++level)
    for (std::size_t b = 0; b < per_level; ++b) {
      const double x = 20.0 * static_cast<double>((b / 2) % nodes_per_row);
      const double y = 20.0 * static_cast<double>((b / 2) / nodes_per_row);
      const double z = 12.0 * level;
      if (b % 2 == 0)
        plan.existing.insert(plan.existing.end(), {x, y, x + 20, y, z});
      else
        plan.existing.insert(plan.existing.end(), {x, y, x, y + 20, z});
    }
  const std::size_t m = plan.existing.size() / 5;
  std::vector<std::size_t> order(m);
  for (std::size_t i = 0; i < m; ++i) order[i] = i;
  std::mt19937_64 random(5);
  if (shuffled) std::shuffle(order.begin(), order.end(), random);
  std::uniform_real_distribution<double> nudge(-0.4 * kTolerance, 0.4 * kTolerance);
  for (std::size_t i = 0; i < m; ++i) {
    const double* e = &plan.existing[5 * order[i]];
    // The kind follows the position in the candidate list, not the beam copied, so shuffling
    // leaves the number of duplicates unchanged.
    switch (i % 4) {
      case 0:
        plan.candidates.insert(plan.candidates.end(), e, e + 5);
        break;
      case 1:
        // The ends are swapped and each nudge is at most 0.004, so an end moved in both x and y
        // shifts by less than 0.006, within the tolerance of 0.01.
        plan.candidates.insert(plan.candidates.end(), {e[2] + nudge(random), e[3] + nudge(random),
                                                       e[0] + nudge(random), e[1], e[4]});
        break;
      case 2:
        plan.candidates.insert(plan.candidates.end(),
                               {e[0] + 3 * kTolerance, e[1], e[2] + 3 * kTolerance, e[3], e[4]});
        break;
      default:
        // Levels lie 12 apart, so a candidate raised by 6 is at least 6 away from every existing
        // beam.
        plan.candidates.insert(plan.candidates.end(), {e[0], e[1], e[2], e[3], e[4] + 6});
        break;
    }
  }
  // Counts the positions where i % 4 is 0 or 1, also in a partial last group: m = 6 gives 2 + 2 =
  // 4, for positions 0, 1, 4 and 5.
  plan.duplicates = (m + 3) / 4 + (m + 2) / 4;
  return plan;
}

void BM_BeamDuplicates(benchmark::State& state) {
  const Plan plan = generated_plan(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  const std::size_t n = plan.candidates.size() / 5, m = plan.existing.size() / 5;
  std::vector<std::uint8_t> flags(n);
  velmo_beam_duplicates(plan.candidates.data(), n, plan.existing.data(), m, kTolerance,
                        flags.data());
  if (static_cast<std::size_t>(std::count(flags.begin(), flags.end(), 1)) != plan.duplicates) {
    state.SkipWithError("wrong number of duplicates");
    return;
  }
  for (auto _ : state) {
    velmo_beam_duplicates(plan.candidates.data(), n, plan.existing.data(), m, kTolerance,
                          flags.data());
    benchmark::DoNotOptimize(flags.data());
  }
  state.counters["candidates"] = static_cast<double>(n);
  state.counters["time_per_candidate"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_BeamDuplicates)
    ->ArgsProduct({{10'000, 1'000'000}, {0, 1}})
    ->ArgNames({"beams", "shuffled"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
