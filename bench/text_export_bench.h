// Shared loops for benchmarks of text exports: the export itself, and RapidJSON's bare pass over
// the same text with an empty handler as the measure of merely reading it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include "velmo_core.h"

namespace velmo::bench {

inline void run_text_export(benchmark::State& state, char* (*text_export)(const char*),
                            const std::string& text) {
  std::size_t out = 0;
  for (auto _ : state) {
    char* result = text_export(text.c_str());
    if (result == nullptr) {
      state.SkipWithError("request refused");
      break;
    }
    out = std::char_traits<char>::length(result);
    velmo_floor_free(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["request_MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["result_MB"] = static_cast<double>(out) / 1e6;
}

// `Flags` 0 is RapidJSON's default; the library itself reads with UTF-8 validation and
// iterative parsing (no recursion, whatever the nesting).
template <unsigned Flags = 0>
void run_bare_parse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    rapidjson::BaseReaderHandler<> handler;
    rapidjson::Reader reader;
    rapidjson::StringStream stream(text.c_str());
    benchmark::DoNotOptimize(reader.Parse<Flags>(stream, handler));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

inline constexpr unsigned kLibraryReadFlags =
    rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;

}  // namespace velmo::bench
