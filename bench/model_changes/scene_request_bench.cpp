// A scene request of 5,000 items per side whose meshes sum to about ten times the vertex budget,
// so that the items fall back to their boxes, through the export, beside a bare SAX pass over the
// same text; and the Base64 stage alone on a full side's buffer beside a memcpy of it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model_changes/change_request.h"
#include "model_changes/scene.h"
#include "text_export/base64.h"
#include "text_export/frame.h"
#include "text_export/json_value.h"
#include "text_export_bench.h"
#include "velmo_core.h"

namespace {

constexpr int ITEMS_PER_SIDE = 5000;
constexpr std::size_t SIDE_BUFFER_BYTES = 63000 * 12;

void append_number(std::string& out, double v) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%.9g", v);
  out.append(text, static_cast<std::size_t>(n));
}

// An element as a host exports it: 12 to 240 triangle vertices inside its box, or, for every
// twentieth item, an empty mesh.
void append_item(std::string& s, int index, bool moved) {
  std::mt19937 random(static_cast<unsigned>(index) * 2654435761u);
  std::uniform_real_distribution<double> coordinate(-800.0, 800.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double x = coordinate(random) + (moved ? 0.5 : 0.0), y = coordinate(random);
  const double z = (index % 12) * 12.0;
  const double box[6] = {x, y, z, x + 2 + 20 * unit(random), y + 1 + 2 * unit(random), z + 10};
  s += R"({"uid":"e-)";
  s += std::to_string(index);
  s += moved ? R"(","status":"modified","mesh":[)" : R"(","status":"unchanged","mesh":[)";
  const int vertices = index % 20 == 19 ? 0 : 12 + 3 * (index * 7 % 77);
  for (int v = 0; v < vertices; ++v) {
    if (v) s += ',';
    s += '[';
    for (int a = 0; a < 3; ++a) {
      if (a) s += ',';
      append_number(s, box[a] + (box[a + 3] - box[a]) * unit(random));
    }
    s += ']';
  }
  s += R"(],"bounds":[)";
  for (int a = 0; a < 6; ++a) {
    if (a) s += ',';
    append_number(s, box[a]);
  }
  s += "]}";
}

const std::string& scene_request() {
  static const std::string text = [] {
    std::string s = R"({"action":"scene","before":[)";
    for (int i = 0; i < ITEMS_PER_SIDE; ++i) {
      if (i) s += ',';
      append_item(s, i, false);
    }
    s += R"(],"after":[)";
    for (int i = 0; i < ITEMS_PER_SIDE; ++i) {
      if (i) s += ',';
      append_item(s, i, i % 10 == 0);
    }
    s += "]}";
    return s;
  }();
  return text;
}

// Every item has bounds, and with more than 1750 items the box kept for every later item leaves
// no room for a mesh: each side is 5000 boxes, and its Base64 text holds 16 characters per
// vertex.
bool scene_result_is_right(benchmark::State& state) {
  char* result = velmo_changes_request(scene_request().c_str());
  if (result == nullptr) {
    state.SkipWithError("scene request refused");
    return false;
  }
  const velmo::json::Value scene =
      velmo::parse_json(result, velmo::json::DepthRule::EveryLevel, velmo::json::read_value);
  velmo_changes_free(result);
  std::int64_t fallbacks = 0;
  for (const char* side_key : {"before", "after"}) {
    const velmo::json::Value& side = *scene.find(side_key);
    const velmo::json::Array& spans = side.find("spans")->as_array();
    std::int64_t vertices = 0, mesh_vertices = 0;
    for (const velmo::json::Value& span : spans) {
      const auto count = static_cast<std::int64_t>(span.find("count")->as_number());
      vertices += count;
      if (span.find("fallback")->as_bool()) {
        ++fallbacks;
      } else {
        mesh_vertices += count;
      }
    }
    if (spans.size() != ITEMS_PER_SIDE || mesh_vertices != 0 ||
        side.find("vertices")->as_string().size() != static_cast<std::size_t>(16 * vertices)) {
      state.SkipWithError("wrong scene side");
      return false;
    }
  }
  if (fallbacks != 2 * ITEMS_PER_SIDE) {
    state.SkipWithError("a mesh was drawn");
    return false;
  }
  return true;
}

void BM_SceneRequestExport(benchmark::State& state) {
  if (!scene_result_is_right(state)) return;
  velmo::bench::run_text_export(state, velmo_changes_request, scene_request());
}
BENCHMARK(BM_SceneRequestExport)->Unit(benchmark::kMillisecond);

void BM_TokenizeOnly(benchmark::State& state) { velmo::bench::run_tokenize_only(state, scene_request()); }
BENCHMARK(BM_TokenizeOnly)->Unit(benchmark::kMillisecond);

// The records read from the tokens, then the scene built from them, without writing the text.
void BM_ReadAndBuildScene(benchmark::State& state) {
  for (auto _ : state) {
    const auto request = velmo::model_changes::read_request(scene_request().c_str());
    const auto& lists = std::get<velmo::model_changes::SceneRequest>(request);
    const auto scene = velmo::model_changes::build_scene(lists.before, lists.after);
    benchmark::DoNotOptimize(scene.radius);
  }
}
BENCHMARK(BM_ReadAndBuildScene)->Unit(benchmark::kMillisecond);

void BM_BareSaxParse(benchmark::State& state) { velmo::bench::run_bare_parse(state, scene_request()); }
BENCHMARK(BM_BareSaxParse)->Unit(benchmark::kMillisecond);

void BM_BareSaxParseStrict(benchmark::State& state) {
  velmo::bench::run_bare_parse<velmo::bench::kLibraryReadFlags>(state, scene_request());
}
BENCHMARK(BM_BareSaxParseStrict)->Unit(benchmark::kMillisecond);

std::vector<std::uint8_t> side_buffer() {
  std::vector<std::uint8_t> bytes(SIDE_BUFFER_BYTES);
  std::mt19937 random(7);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

void count_bytes_per_ns(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * SIDE_BUFFER_BYTES));
  state.counters["bytes_per_ns"] = benchmark::Counter(
      SIDE_BUFFER_BYTES * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Base64Side(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = side_buffer();
  std::vector<char> text(velmo::json::base64_length(bytes.size()));
  // "Zm9v" is the standard encoding of "foo": a check of the alphabet and the group order.
  const std::uint8_t foo[3] = {'f', 'o', 'o'};
  velmo::json::write_base64(foo, 3, text.data());
  if (std::memcmp(text.data(), "Zm9v", 4) != 0) {
    state.SkipWithError("wrong Base64");
    return;
  }
  for (auto _ : state) {
    velmo::json::write_base64(bytes.data(), bytes.size(), text.data());
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  count_bytes_per_ns(state);
}
BENCHMARK(BM_Base64Side);

void BM_MemcpySide(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = side_buffer();
  std::vector<std::uint8_t> copy(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  count_bytes_per_ns(state);
}
BENCHMARK(BM_MemcpySide);

}  // namespace

BENCHMARK_MAIN();
