// Beam detection over generated plans: a grid of beams drawn as line pairs, as four lines and as
// closed polylines, with duplicates, reversed lines, short and sloped lines and noise.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "velmo_core.h"

namespace {

class PlanWriter {
 public:
  std::vector<double> stream;
  std::size_t lines = 0;

  void line(double x0, double y0, double z0, double x1, double y1, double z1) {
    stream.insert(stream.end(), {1.0, 6.0, x0, y0, z0, x1, y1, z1});
    ++lines;
  }
  void closed_rectangle(double x0, double y0, double x1, double y1) {
    stream.insert(stream.end(), {2.0, 15.0, x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0, x0, y0, 0});
    lines += 4;
  }
};

// One beam per grid bay side, 18 ft long and 1 ft wide, the drawing style cycling per beam.
std::vector<double> generated_plan(std::size_t target_lines, std::size_t& lines) {
  PlanWriter w;
  std::mt19937_64 random(20240601);
  std::uniform_real_distribution<double> jitter(-0.002, 0.002);  // ends missing by up to 2 mm
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const std::size_t bays = static_cast<std::size_t>(std::sqrt(target_lines / 7.0)) + 1;
  for (std::size_t n = 0; w.lines < target_lines; ++n) {
    const double gx = static_cast<double>(n % bays) * 20.0;
    const double gy = static_cast<double>(n / bays) * 20.0;
    for (int dir = 0; dir < 2 && w.lines < target_lines; ++dir) {
      // Beam along x from (gx + 1, gy) or along y from (gx, gy + 1); its faces at +-0.5.
      const auto put = [&](double a0, double b0, double a1, double b1) {
        if (dir == 0)
          w.line(gx + a0 + jitter(random), gy + b0, 0, gx + a1 + jitter(random), gy + b1, 0);
        else
          w.line(gx + b0, gy + a0 + jitter(random), 0, gx + b1, gy + a1 + jitter(random), 0);
      };
      switch ((n * 2 + dir) % 6) {
        case 0:  // a pair, one side reversed
          put(1, -0.5, 19, -0.5);
          put(19, 0.5, 1, 0.5);
          break;
        case 1:  // a pair, one side drawn twice
          put(1, -0.5, 19, -0.5);
          put(1, 0.5, 19, 0.5);
          put(19, 0.5, 1, 0.5);
          break;
        case 2:  // four lines
          put(1, -0.5, 19, -0.5);
          put(19, -0.5, 19, 0.5);
          put(19, 0.5, 1, 0.5);
          put(1, 0.5, 1, -0.5);
          break;
        case 3:  // a closed polyline
          if (dir == 0)
            w.closed_rectangle(gx + 1, gy - 0.5, gx + 19, gy + 0.5);
          else
            w.closed_rectangle(gx - 0.5, gy + 1, gx + 0.5, gy + 19);
          break;
        case 4:  // a pair with a short tick and a sloped line beside it
          put(1, -0.5, 19, -0.5);
          put(1, 0.5, 19, 0.5);
          put(5, 0.7, 5.4, 0.7);
          w.line(gx + 3, gy + 3, 0, gx + 6, gy + 3, 1.0);
          break;
        default:  // a single line and noise in the bay
          put(1, -0.5, 19, -0.5);
          w.line(gx + 2 + 16 * unit(random), gy + 2 + 16 * unit(random), 0,
                 gx + 2 + 16 * unit(random), gy + 2 + 16 * unit(random), 0);
          break;
      }
    }
  }
  lines = w.lines;
  return std::move(w.stream);
}

void BM_BeamDetect(benchmark::State& state) {
  std::size_t lines = 0;
  const std::vector<double> stream =
      generated_plan(static_cast<std::size_t>(state.range(0)), lines);
  std::size_t records = 0;
  for (auto _ : state) {
    records = velmo_beam_detect(stream.data(), stream.size(), 0.5, 2.0, 1.0, nullptr, 0);
    benchmark::DoNotOptimize(records);
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["records"] = static_cast<double>(records);
  state.counters["time_per_line"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_BeamDetect)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
