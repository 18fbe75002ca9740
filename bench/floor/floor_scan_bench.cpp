// The floor scan of a 10-level building, each level a 40 x 40 bay grid of beams with a column at
// every grid node, against the bare engine calls of the same request.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "floor/floor_scan.h"
#include "geometry/polygon_engine.h"
#include "floor/polygon_preparation.h"
#include "text_export/frame.h"
#include "velmo_core.h"

namespace velmo::floor {
namespace {

using geometry::GridScale;

constexpr int kLevels = 10;
constexpr int kBays = 40;
constexpr double kSpan = 30.0;

std::string rect(double x0, double y0, double x1, double y1) {
  char text[256];
  std::snprintf(text, sizeof text, "[[[%.17g,%.17g],[%.17g,%.17g],[%.17g,%.17g],[%.17g,%.17g]]]", x0,
                y0, x1, y0, x1, y1, x0, y1);
  return text;
}

std::string rectangle(double x0, double y0, double x1, double y1) {
  char text[128];
  std::snprintf(text, sizeof text, "[%.17g,%.17g,%.17g,%.17g]", x0, y0, x1, y1);
  return text;
}

void append_list(std::string& out, const std::vector<std::string>& items) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += items[i];
  }
  out += ']';
}

// Stacked: every level on the same plan, so each bay conflicts with the bays above and below
// it. Side by side: the levels apart in plan, so the bays stay ready and meet the existing floors.
// Refloored: side by side with an existing floor laid in every bay, so each bay is checked
// against floors out of 16000 and comes back "existing".
enum Layout { kStacked, kSideBySide, kRefloored };

std::string building(Layout layout) {
  const bool stacked = layout == kStacked;
  std::string out = "{\"groups\":[";
  std::vector<std::string> existing;
  for (int level = 0; level < kLevels; ++level) {
    const double ox = stacked ? 1000.0 : 1000.0 + level * (kBays + 2) * kSpan, oy = 2000.0;
    std::vector<std::string> beams, columns, uncertain;
    for (int j = 0; j <= kBays; ++j) {
      for (int i = 0; i < kBays; ++i) {
        const double a = ox + i * kSpan, b = oy + j * kSpan;
        beams.push_back(rect(a + 1, b - 0.5, a + kSpan - 1, b + 0.5));  // along x, face to face
        const double c = ox + j * kSpan, d = oy + i * kSpan;
        beams.push_back(rect(c - 0.5, d + 1, c + 0.5, d + kSpan - 1));  // along y
      }
    }
    for (int j = 0; j <= kBays; ++j)
      for (int i = 0; i <= kBays; ++i) {
        const double x = ox + i * kSpan, y = oy + j * kSpan;
        columns.push_back(rect(x - 1, y - 1, x + 1, y + 1));
      }
    for (int k = 0; k < 4; ++k)
      uncertain.push_back(rectangle(ox + (7 * k + 3) * kSpan + 5, oy + (9 * k + 2) * kSpan + 5,
                                    ox + (7 * k + 3) * kSpan + 9, oy + (9 * k + 2) * kSpan + 9));
    if (level % 3 == 0)
      existing.push_back(rect(ox + 10 * kSpan, oy + 10 * kSpan, ox + 14 * kSpan, oy + 13 * kSpan));
    if (layout == kRefloored)
      for (int j = 0; j < kBays; ++j)
        for (int i = 0; i < kBays; ++i) {
          const double a = ox + i * kSpan, b = oy + j * kSpan;
          existing.push_back(rect(a + 0.5, b + 0.5, a + kSpan - 0.5, b + kSpan - 0.5));
        }
    if (level) out += ',';
    out += "{\"elevation\":" + std::to_string(10 * level) + ".5,\"beams\":";
    append_list(out, beams);
    out += ",\"columns\":";
    append_list(out, columns);
    out += ",\"uncertain\":";
    append_list(out, uncertain);
    out += '}';
  }
  out += "],\"existing\":";
  append_list(out, existing);
  out += ",\"uncertain_floors\":[" + rectangle(1005, 2005, 1100, 2100) + "],\"short\":0.25}";
  return out;
}

// The panel statuses each layout must give, checked before timing.
struct Statuses {
  std::size_t ready, existing, conflict;
};
constexpr Statuses kExpected[] = {{0, 0, 15960}, {15901, 44, 15}, {0, 15945, 15}};

std::size_t count(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

void BM_FloorScanExport(benchmark::State& state) {
  const std::string request = building(static_cast<Layout>(state.range(0)));
  {
    char* result = velmo_floor_scan(request.c_str());
    const std::string text = result ? result : "";
    velmo_floor_free(result);
    const Statuses& want = kExpected[state.range(0)];
    if (count(text, "\"ready\"") != want.ready || count(text, "\"existing\"") != want.existing ||
        count(text, "\"conflict\"") != want.conflict)
      state.SkipWithError("unexpected panel statuses");
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    char* result = velmo_floor_scan(request.c_str());
    if (!result) state.SkipWithError("null result");
    bytes = result ? std::char_traits<char>::length(result) : 0;
    velmo_floor_free(result);
  }
  state.counters["request_MB"] = static_cast<double>(request.size()) / 1e6;
  state.counters["result_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_FloorScanExport)->DenseRange(kStacked, kRefloored)->ArgNames({"layout"})->Unit(benchmark::kMillisecond);

// The union and difference per level on the same polygons, shaped beforehand; the same grid as
// the export chooses for the request.
void BM_FloorScanBareEngine(benchmark::State& state) {
  const std::string request = building(static_cast<Layout>(state.range(0)));
  const Scan scan = parse_json(request.c_str(), json::DepthRule::RecordFields, read_scan);
  std::vector<std::vector<PolygonWithHoles>> levels;
  double magnitude = 0;
  for (const Group& g : scan.groups) {
    std::vector<PolygonWithHoles> input = collect_shape_polygons(g.beams);
    const auto columns = collect_shape_polygons(g.columns);
    input.insert(input.end(), columns.begin(), columns.end());
    magnitude = std::max(magnitude, largest_magnitude(input));
    levels.push_back(std::move(input));
  }
  const GridScale grid = GridScale::covering(magnitude + OUTER_MARGIN);
  std::size_t pieces = 0;
  for (auto _ : state) {
    pieces = 0;
    for (const auto& input : levels) {
      const auto framing = polygon_union(input, grid);
      const auto b = exterior_bounds(framing);
      Rectangle e = *b.at(0);
      for (const auto& r : b) e = {std::min(e[0], (*r)[0]), std::min(e[1], (*r)[1]),
                                   std::max(e[2], (*r)[2]), std::max(e[3], (*r)[3])};
      const PolygonWithHoles outer{{{e[2] + 1, e[1] - 1}, {e[2] + 1, e[3] + 1}, {e[0] - 1, e[3] + 1},
                                    {e[0] - 1, e[1] - 1}, {e[2] + 1, e[1] - 1}},
                                   {}};
      pieces += polygon_difference(outer, framing, grid).size();
    }
    benchmark::DoNotOptimize(pieces);
  }
  state.counters["pieces"] = static_cast<double>(pieces);
  state.counters["grid_step_ft"] = grid.step();
}
BENCHMARK(BM_FloorScanBareEngine)->DenseRange(kStacked, kRefloored)->ArgNames({"layout"})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmo::floor
BENCHMARK_MAIN();
