// Column outlines over generated plans: a grid of columns drawn every way (closed rectangles, four
// loose lines, 16-gons, single arcs, arcs in two to four pieces) with noise lines between them;
// beside it the bare reading of the same stream.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <random>
#include <span>
#include <vector>

#include "plan/rectangles.h"
#include "plan/stream.h"
#include "velmo_core.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

struct Plan {
  std::vector<double> stream;
  std::size_t records = 0;  // stream records
  std::size_t columns = 0;  // the outlines expected

  void add(double kind, std::initializer_list<double> values) {
    stream.push_back(kind);
    stream.push_back(static_cast<double>(values.size()));
    stream.insert(stream.end(), values);
    ++records;
  }
  void line(double x0, double y0, double x1, double y1) { add(1, {x0, y0, 0, x1, y1, 0}); }
  void arc(double cx, double cy, double r, double start, double sweep) {
    add(3, {cx, cy, 0, r, start, sweep});
  }
  void polyline(const std::vector<double>& plan_points) {  // x, y pairs at height 0
    stream.push_back(2);
    stream.push_back(1.5 * static_cast<double>(plan_points.size()));
    for (std::size_t i = 0; i < plan_points.size(); i += 2)
      stream.insert(stream.end(), {plan_points[i], plan_points[i + 1], 0.0});
    ++records;
  }
};

// One column per grid bay corner, 12 ft apart, the drawing style cycling; every other bay also
// holds a noise line that closes nothing.
Plan generated_plan(std::size_t columns) {
  Plan p;
  std::mt19937_64 random(20240602);
  // Ends missing each other by up to 0.9 mm.
  std::uniform_real_distribution<double> jitter(-0.001, 0.001);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto bays = static_cast<std::size_t>(std::sqrt(static_cast<double>(columns))) + 1;
  for (std::size_t n = 0; n < columns; ++n) {
    const double x = static_cast<double>(n % bays) * 12.0;
    const double y = static_cast<double>(n / bays) * 12.0;
    const double a = unit(random) * kTwoPi;  // a rectangle's direction
    const double ca = std::cos(a), sa = std::sin(a);
    // Corner k of a 1.5 by 1 ft rectangle about (x, y), turned by a.
    const auto corner = [&](int k) {
      const double u = (k == 1 || k == 2) ? 0.75 : -0.75;
      const double v = k >= 2 ? 0.5 : -0.5;
      return std::array<double, 2>{x + u * ca - v * sa, y + u * sa + v * ca};
    };
    switch (n % 5) {
      case 0: {
        std::vector<double> pts;
        for (int k = 0; k <= 4; ++k) pts.insert(pts.end(), {corner(k % 4)[0], corner(k % 4)[1]});
        p.polyline(pts);
        break;
      }
      case 1:
        for (int k = 0; k < 4; ++k) {
          const auto s = corner(k), e = corner((k + 1) % 4);
          p.line(s[0] + jitter(random), s[1] + jitter(random), e[0] + jitter(random),
                 e[1] + jitter(random));
        }
        break;
      case 2: {
        const double r = 0.5 + 0.5 * unit(random);
        std::vector<double> pts;
        for (int k = 0; k <= 16; ++k) {
          const double t = kTwoPi * k / 16;
          pts.insert(pts.end(), {x + r * std::cos(t), y + r * std::sin(t)});
        }
        p.polyline(pts);
        break;
      }
      case 3:
        p.arc(x, y, 0.5 + 0.5 * unit(random), a, kTwoPi);
        break;
      default: {
        const int pieces = 2 + static_cast<int>(n / 5 % 3);
        const double r = 0.5 + 0.5 * unit(random);
        for (int k = 0; k < pieces; ++k) p.arc(x, y, r, a + k * kTwoPi / pieces, kTwoPi / pieces);
        break;
      }
    }
    if (n % 2 == 0)
      p.line(x + 3 + 6 * unit(random), y + 3 + 6 * unit(random), x + 3 + 6 * unit(random),
             y + 3 + 6 * unit(random));
  }
  p.columns = columns;
  return p;
}

void set_counters(benchmark::State& state, const Plan& plan) {
  const auto records = static_cast<double>(plan.records);
  state.counters["stream_records"] = records;
  state.counters["records_per_second"] =
      benchmark::Counter(records, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["time_per_record"] = benchmark::Counter(
      records, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ColumnOutlines(benchmark::State& state) {
  const Plan plan = generated_plan(static_cast<std::size_t>(state.range(0)));
  const std::size_t found =
      velmo_column_outlines(plan.stream.data(), plan.stream.size(), nullptr, 0);
  if (found != plan.columns) {
    state.SkipWithError("the plan's outline count is wrong");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        velmo_column_outlines(plan.stream.data(), plan.stream.size(), nullptr, 0));
  }
  set_counters(state, plan);
}

// The unavoidable part: reading the stream and looking at every value once.
void BM_StreamRead(benchmark::State& state) {
  const Plan plan = generated_plan(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::size_t records = 0;
    velmo::plan::read_geometry_stream(plan.stream.data(), plan.stream.size(),
                                      [&](const velmo::plan::GeometryRecord&) { ++records; });
    if (records != plan.records) state.SkipWithError("the stream's record count is wrong");
    benchmark::DoNotOptimize(records);
  }
  set_counters(state, plan);
}

// The rectangle search alone, on the plan's loose lines: the part of the export that grows with
// the memory it works through.
void BM_FindRectangles(benchmark::State& state) {
  const Plan plan = generated_plan(static_cast<std::size_t>(state.range(0)));
  std::vector<velmo::geometry::SpaceSegment> segments;
  velmo::plan::read_geometry_stream(
      plan.stream.data(), plan.stream.size(), [&](const velmo::plan::GeometryRecord& r) {
        const std::span<const double> v = r.values;
        if (r.is(velmo::plan::GeometryKind::Line) && v.size() == 6)
          segments.push_back({{v[0], v[1], v[2]}, {v[3], v[4], v[5]}});
      });
  // Every fifth column is drawn as four lines.
  if (velmo::plan::find_rectangles(segments).size() != (plan.columns + 3) / 5) {
    state.SkipWithError("the plan's rectangle count is wrong");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(velmo::plan::find_rectangles(segments));
  state.counters["segments"] = static_cast<double>(segments.size());
  state.counters["time_per_segment"] = benchmark::Counter(
      static_cast<double>(segments.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

// On a shared machine other work only ever adds time: with repetitions, the least is the figure.
double least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_ColumnOutlines)
    ->Arg(2'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", least);
BENCHMARK(BM_FindRectangles)
    ->Arg(2'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", least);
BENCHMARK(BM_StreamRead)
    ->Arg(2'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", least);
BENCHMARK_MAIN();
