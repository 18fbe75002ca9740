// The footprint export on a room-sized request and on the quadratic case (every path segment
// walks every region edge), each beside a bare parse of the same text: the ratio shows how much
// of the time is the footprint's own arithmetic.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include <rapidjson/document.h>

#include "text_export/frame.h"
#include "text_export_bench.h"
#include "velmo_core.h"
#include "wall_finish/footprint_records.h"

namespace {

void append_number(std::string& out, double v) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%.17g", v);
  out.append(text, static_cast<std::size_t>(n));
}

void append_point(std::string& out, double x, double y) {
  out += '[';
  append_number(out, x);
  out += ',';
  append_number(out, y);
  out += ']';
}

struct Case {
  std::string text;
  std::size_t spans;
};

// A round region of `sides` edges, radius r, and a wall of `vertices` vertices zigzagging across
// its boundary: even vertices outside at 1.5 r, odd ones inside at 0.5 r, measures by length
// along the wall. Each inside vertex carries one span (entry to exit, joined at the vertex).
Case zigzag_request(int sides, int vertices, double r) {
  constexpr double TWO_PI = 6.283185307179586;
  std::string s = R"({"path":[)";
  double measure = 0, px = 0, py = 0;
  for (int k = 0; k < vertices; ++k) {
    const double a = TWO_PI * k / vertices, radius = k % 2 ? 0.5 * r : 1.5 * r;
    const double x = radius * std::cos(a), y = radius * std::sin(a);
    if (k) measure += std::hypot(x - px, y - py);
    px = x;
    py = y;
    s += k ? ",[" : "[";
    append_number(s, measure);
    s += ',';
    append_point(s, x, y);
    s += ']';
  }
  s += R"(],"edges":[)";
  for (int k = 0; k < sides; ++k) {
    const double a0 = TWO_PI * k / sides, a1 = TWO_PI * (k + 1) / sides;
    s += k ? ",[" : "[";
    append_point(s, r * std::cos(a0), r * std::sin(a0));
    s += ',';
    append_point(s, r * std::cos(a1), r * std::sin(a1));
    s += ']';
  }
  s += R"(],"half_width":0.25})";
  return {s, static_cast<std::size_t>(vertices / 2)};
}

// A 40 ft round room: a 100-vertex path against a 200-edge region.
const Case& room() {
  static const Case c = zigzag_request(200, 100, 20.0);
  return c;
}

// 10,000 vertices against 10,000 edges.
const Case& quadratic() {
  static const Case c = zigzag_request(10000, 10000, 1000.0);
  return c;
}

// Whether the export answers with the expected number of spans; checked before any timing.
bool answers(const Case& c) {
  char* result = velmo_wall_finish_footprint(c.text.c_str());
  rapidjson::Document d;
  const bool right = result != nullptr && !d.Parse(result).HasParseError() && d.IsArray() &&
                     d.Size() == c.spans;
  velmo_wall_finish_free(result);
  return right;
}

void run_export(benchmark::State& state, const Case& c) {
  if (!answers(c)) {
    state.SkipWithError("wrong span count");
    return;
  }
  velmo::bench::run_text_export(state, velmo_wall_finish_footprint, c.text);
}

// The library's own reading of the request into its records, to split the export's time into
// reading and the footprint's arithmetic.
void run_read(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    const auto footprint = velmo::parse_json(c.text.c_str(), velmo::json::DepthRule::RecordFields,
                                             velmo::wall_finish::read_footprint);
    benchmark::DoNotOptimize(footprint.edges.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
}

void BM_RoomExport(benchmark::State& state) { run_export(state, room()); }
BENCHMARK(BM_RoomExport)->Unit(benchmark::kMicrosecond);

void BM_RoomBareParse(benchmark::State& state) {
  velmo::bench::run_bare_parse<velmo::bench::kLibraryReadFlags>(state, room().text);
}
BENCHMARK(BM_RoomBareParse)->Unit(benchmark::kMicrosecond);

void BM_RoomRead(benchmark::State& state) { run_read(state, room()); }
BENCHMARK(BM_RoomRead)->Unit(benchmark::kMicrosecond);

void BM_QuadraticExport(benchmark::State& state) { run_export(state, quadratic()); }
BENCHMARK(BM_QuadraticExport)->Unit(benchmark::kMillisecond);

void BM_QuadraticBareParse(benchmark::State& state) {
  velmo::bench::run_bare_parse<velmo::bench::kLibraryReadFlags>(state, quadratic().text);
}
BENCHMARK(BM_QuadraticBareParse)->Unit(benchmark::kMillisecond);

void BM_QuadraticRead(benchmark::State& state) { run_read(state, quadratic()); }
BENCHMARK(BM_QuadraticRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
