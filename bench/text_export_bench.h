// Shared loops for benchmarks of text exports: the export itself, and RapidJSON's bare pass over
// the same text with an empty handler as the measure of merely reading it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>

#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include "text_export/json_reader.h"
#include "velmo_core.h"

namespace velmo::bench {

// Resident memory a run adds at its peak (Linux): the kernel's high-water mark is reset to the
// resident size at the start, and read at the end. Negative where either is unavailable.
class PeakAddedMemory {
 public:
  PeakAddedMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
    start_kb_ = status_kb("VmRSS:");
  }
  double megabytes() const {
    const long peak = status_kb("VmHWM:");
    return peak < 0 || start_kb_ < 0 ? -1.0 : static_cast<double>(peak - start_kb_) * 1024 / 1e6;
  }

 private:
  static long status_kb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string word; status >> word;)
      if (word == key && status >> word) return std::stol(word);
    return -1;
  }
  long start_kb_;
};

inline void run_text_export(benchmark::State& state, char* (*text_export)(const char*),
                            const std::string& text) {
  std::size_t out = 0;
  const PeakAddedMemory memory;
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
  state.counters["added_MB"] = memory.megabytes();
}

// `Flags` 0 is RapidJSON's default; the library itself reads with UTF-8 validation and
// iterative parsing (no recursion, whatever the nesting).
template <unsigned Flags = 0>
void run_bare_parse(benchmark::State& state, const std::string& text) {
  const PeakAddedMemory memory;
  for (auto _ : state) {
    rapidjson::BaseReaderHandler<> handler;
    rapidjson::Reader reader;
    rapidjson::StringStream stream(text.c_str());
    benchmark::DoNotOptimize(reader.Parse<Flags>(stream, handler));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["added_MB"] = memory.megabytes();
}

// The library's tokenizer alone, the first stage of every text export, to show where the time goes.
inline void run_tokenize_only(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto tokens = json::Tokens::tokenize(text.c_str(), json::DepthRule::EveryLevel);
    benchmark::DoNotOptimize(tokens.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

inline constexpr unsigned kLibraryReadFlags =
    rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;

}  // namespace velmo::bench
