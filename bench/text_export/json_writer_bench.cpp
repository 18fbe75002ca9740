// The JSON writer alone over the numbers that the framing-plan export writes for its benchmark
// request: about 2.6 million doubles, most of them short decimals.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "framing_request.h"
#include "text_export/json_writer.h"
#include "velmo_core.h"

namespace {

std::vector<double> request_numbers() {
  char* result = velmo_floor_framing_plan(velmo::bench::framing_request().c_str());
  const std::string text = result ? result : "";
  velmo_floor_free(result);
  std::vector<double> numbers;
  for (const char* p = text.c_str(); *p;) {
    if ((*p >= '0' && *p <= '9') || *p == '-') {
      char* end = nullptr;
      numbers.push_back(std::strtod(p, &end));
      p = end;
    } else {
      ++p;
    }
  }
  return numbers;
}

void BM_WriteNumbers(benchmark::State& state) {
  const std::vector<double> numbers = request_numbers();
  // Every number must come back as the shortest text that reads back to it.
  {
    velmo::json::ResultBuffer buffer;
    velmo::json::Writer w(buffer);
    for (double v : numbers) w.number(v);
    const std::string text(buffer.view());
    const char* p = text.c_str();
    for (double v : numbers) {
      char* end = nullptr;
      if (std::strtod(p, &end) != v) {
        state.SkipWithError("a written number does not read back");
        return;
      }
      p = *end == ',' ? end + 1 : end;
    }
  }
  for (auto _ : state) {
    velmo::json::ResultBuffer buffer;
    velmo::json::Writer w(buffer);
    for (double v : numbers) w.number(v);
    benchmark::DoNotOptimize(buffer.view().data());
  }
  state.counters["doubles"] = static_cast<double>(numbers.size());
  state.counters["per_double"] = benchmark::Counter(
      static_cast<double>(numbers.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteNumbers)->Unit(benchmark::kMillisecond);

// The formatter alone, into one small buffer: what the writer adds around it is the difference.
void BM_FormatOnly(benchmark::State& state) {
  const std::vector<double> numbers = request_numbers();
  char text[velmo::json::kNumberRoom];
  for (auto _ : state) {
    std::size_t total = 0;
    for (double v : numbers) total += velmo::json::format_json_number(v, text);
    benchmark::DoNotOptimize(total);
  }
  state.counters["per_double"] = benchmark::Counter(
      static_cast<double>(numbers.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FormatOnly)->Unit(benchmark::kMillisecond);

// The unavoidable part: the shortest digits alone, as the writer takes them from fmt.
void BM_ShortestDigitsOnly(benchmark::State& state) {
  const std::vector<double> numbers = request_numbers();
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (double v : numbers)
      if (v != 0) sum += fmt::detail::dragonbox::to_decimal(v < 0 ? -v : v).significand;
    benchmark::DoNotOptimize(sum);
  }
  state.counters["per_double"] = benchmark::Counter(
      static_cast<double>(numbers.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ShortestDigitsOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
