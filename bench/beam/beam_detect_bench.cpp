// Beam detection over generated plans: a grid of beams drawn as line pairs, as four lines and as
// closed polylines, with duplicates, reversed lines, short and sloped lines and noise.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <utility>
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

// The records of one call, hashed (FNV-1a over their bytes), so that a benchmark can refuse to
// time a result that differs from the one it was written for.
struct Answer {
  std::size_t records;
  std::uint64_t hash;
};

Answer detect_once(const std::vector<double>& stream, double min_width, double max_width,
                   double min_length) {
  const std::size_t n = velmo_beam_detect(stream.data(), stream.size(), min_width, max_width,
                                          min_length, nullptr, 0);
  std::vector<double> out(8 * n);
  velmo_beam_detect(stream.data(), stream.size(), min_width, max_width, min_length, out.data(), n);
  std::uint64_t hash = 14695981039346656037u;
  for (const unsigned char byte : std::span(reinterpret_cast<const unsigned char*>(out.data()),
                                            out.size() * sizeof(double)))
    hash = (hash ^ byte) * 1099511628211u;
  return {n, hash};
}

// Checks the answer against the one recorded for this input, then times the call.
void run_detect(benchmark::State& state, const std::vector<double>& stream, double min_width,
                double max_width, double min_length, const Answer& want) {
  const Answer got = detect_once(stream, min_width, max_width, min_length);
  if (got.records != want.records || got.hash != want.hash) {
    state.SkipWithError(("unexpected result: " + std::to_string(got.records) + " records, hash " +
                         std::to_string(got.hash))
                            .c_str());
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(velmo_beam_detect(stream.data(), stream.size(), min_width, max_width,
                                               min_length, nullptr, 0));
  }
  state.counters["records"] = static_cast<double>(got.records);
}

// The answers recorded per benchmark argument, the same before and after the pairing was
// reordered.
Answer recorded(std::initializer_list<std::pair<std::int64_t, Answer>> answers, std::int64_t arg) {
  for (const auto& [a, answer] : answers)
    if (a == arg) return answer;
  return {0, 0};
}

void BM_BeamDetect(benchmark::State& state) {
  std::size_t lines = 0;
  const std::vector<double> stream =
      generated_plan(static_cast<std::size_t>(state.range(0)), lines);
  run_detect(state, stream, 0.5, 2.0, 1.0, recorded({{10'000, {4737, 501530768860133505u}},
                       {1'000'000, {473683, 5956882062427596682u}}},
                      state.range(0)));
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["time_per_line"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// Hatching and detailed plans: horizontal and vertical lines of 1 to 40 ft on a 0.25-ft grid in a
// 1,000 x 1,000 ft square, so every pairing cell holds many lines.
std::vector<double> dense_drawing(std::size_t count) {
  PlanWriter w;
  std::mt19937_64 random(20241230);
  std::uniform_int_distribution<int> grid(0, 4000);
  std::uniform_int_distribution<int> steps(4, 160);
  while (w.lines < count) {
    const double a = grid(random) * 0.25, b = grid(random) * 0.25;
    const double len = steps(random) * 0.25;
    if (w.lines % 2 == 0)
      w.line(a, b, 0, a + len, b, 0);
    else
      w.line(b, a, 0, b, a + len, 0);
  }
  return std::move(w.stream);
}

void BM_BeamDetectDense(benchmark::State& state) {
  run_detect(state, dense_drawing(static_cast<std::size_t>(state.range(0))), 0.1, 2.0, 0.5,
             recorded({{100'000, {99978, 16660618864576992842u}},
                       {500'000, {499530, 10184467650527997813u}},
                       {1'000'000, {998267, 4263426618566971537u}}},
                      state.range(0)));
}

// Every line in one pairing cell: the pair tests are quadratic in the line count.
void BM_BeamDetectHugeWidth(benchmark::State& state) {
  run_detect(state, dense_drawing(static_cast<std::size_t>(state.range(0))), 0.1, 1e9, 0.5,
             recorded({{1'000, {1000, 13292741497092553035u}},
                       {3'000, {3000, 14692108628403609923u}},
                       {10'000, {9997, 9893732411532265194u}}},
                      state.range(0)));
}

}  // namespace

BENCHMARK(BM_BeamDetect)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BeamDetectDense)->Arg(100'000)->Arg(500'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BeamDetectHugeWidth)->Arg(1'000)->Arg(3'000)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
