// A framing-plan request of about 10 MB through the export, beside a bare tokenizer pass over the
// same text with an empty handler: the frame, records and writer should stay within a small
// factor of merely reading the JSON.
#include <benchmark/benchmark.h>

#include <string>

#include "framing_request.h"
#include "text_export_bench.h"

namespace {

void BM_FramingPlanExport(benchmark::State& state) {
  velmo::bench::run_text_export(state, velmo_floor_framing_plan, velmo::bench::framing_request());
}
BENCHMARK(BM_FramingPlanExport)->Unit(benchmark::kMillisecond);

void BM_BareTokenizerParse(benchmark::State& state) {
  velmo::bench::run_bare_parse(state, velmo::bench::framing_request());
}
BENCHMARK(BM_BareTokenizerParse)->Unit(benchmark::kMillisecond);

void BM_BareTokenizerParseStrict(benchmark::State& state) {
  velmo::bench::run_bare_parse<velmo::bench::kLibraryReadFlags>(state, velmo::bench::framing_request());
}
BENCHMARK(BM_BareTokenizerParseStrict)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
