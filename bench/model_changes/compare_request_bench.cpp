// A compare request of 100,000 elements per side through the export, beside a bare SAX pass over
// the same text with an empty handler: reading the records, comparing and writing the rows should
// stay within a small factor of merely reading the JSON.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>


#include "text_export_bench.h"
#include "velmo_core.h"

namespace {

// A multiple of 20, so that the remainders by 10 and 20 that pick each change on the after side
// give exact shares.
constexpr int ELEMENTS_PER_SIDE = 100000;

void append_number(std::string& out, double v) {
  char text[32];
  // Ten significant digits need at most 17 characters here, so the text is never cut and n is the
  // length written. They also keep a shift of 0.05 visible on coordinates in the hundreds.
  const int n = std::snprintf(text, sizeof text, "%.10g", v);
  out.append(text, static_cast<std::size_t>(n));
}

void append_point(std::string& out, double x, double y, double z) {
  out += '[';
  append_number(out, x);
  out += ',';
  append_number(out, y);
  out += ',';
  append_number(out, z);
  out += ']';
}

// The default value changes nothing, so an element written with it has the same text on both
// sides.
struct Variation {
  double shift = 0;      // moves the lengths and the position
  bool retype = false;   // changes "Type" and its reference
  bool reshape = false;  // moves one profile point
};

// One element as a host writes it: an object of the twelve fields, 5-15 meta texts, a few lengths
// and angles, 1-4 closed profiles of 4-20 points and a box mesh of 36 vertices.
void append_element(std::string& s, int index, const Variation& v) {
  // Seeding from the index alone gives an element the same x and y on both sides; whatever differs
  // between them comes from the variation.
  std::mt19937 random(static_cast<unsigned>(index) * 2654435761u);
  std::uniform_real_distribution<double> coordinate(-500.0, 500.0);
  const double x = coordinate(random), y = coordinate(random), z = (index % 12) * 12.0;
  // Wrapped into one turn: index 17 gives 6.29, written as about 0.0068.
  const double frame = std::fmod(index * 0.37, 6.283185307179586);
  char uid[64];
  // The hex part repeats after 65,536 elements (index 70000 gives 1170), so the twelve digits at
  // the end keep the uid unique.
  std::snprintf(uid, sizeof uid, "8a4f%04x-1c2e-4b7d-9f3a-%012d", index % 65536, index);
  s += R"({"uid":")";
  s += uid;
  s += R"(","id":")";
  s += std::to_string(300000 + index);
  s += index % 3 ? R"(","cat":"Structural Framing","kind":"Beam","meta":{)"
                 : R"(","cat":"Structural Columns","kind":"Column","meta":{)";
  static const char* const keys[] = {"Level", "Type", "_type", "_level", "Mark", "Comments",
                                     "Phase Created", "Structural Material", "Top Level",
                                     "_top_level", "Workset", "Design Option", "Image",
                                     "Structural Usage", "Cross-Section Rotation"};
  // 5 to 15, never more than the 15 keys. Level, Type and _type come first, so every element has
  // them and a retype always shows.
  const int meta_count = 5 + index % 11;
  for (int k = 0; k < meta_count; ++k) {
    if (k) s += ',';
    s += '"';
    s += keys[k];
    s += R"(":")";
    switch (k) {
      case 0: s += "Level " + std::to_string(index % 12); break;
      case 1: s += v.retype ? "W14x30" : "W12x26"; break;
      // The sum binds before the choice: a retyped element gets 88001, any other 88000 to 88039.
      // Retyped indices leave 2 or 22 modulo 40, so their reference does change.
      case 2: s += std::to_string(v.retype ? 88001 : 88000 + index % 40); break;
      default: s += keys[k]; s += " value " + std::to_string(index % 97); break;
    }
    s += '"';
  }
  s += R"(},"lengths":{"Length":)";
  // Only this length takes the shift: a moved element 11 has 21.05 instead of 21, while its cut
  // length stays 20.5.
  append_number(s, 10.0 + (index % 50) + v.shift);
  s += R"(,"Cut Length":)";
  append_number(s, 9.5 + (index % 50));
  s += R"(,"Offset":)";
  append_number(s, 0.25);
  s += R"(},"angles":{"Rotation":)";
  append_number(s, frame);
  s += R"(,"Slope":0},"position":)";
  append_point(s, x + v.shift, y, z);
  s += R"(,"frame":)";
  append_number(s, frame);
  s += R"(,"profiles":[)";
  const double c = std::cos(frame), sn = std::sin(frame);
  const int profiles = 1 + index % 4;
  for (int p = 0; p < profiles; ++p) {
    if (p) s += ',';
    s += R"({"closed":true,"points":[)";
    // The first point is not repeated at the end; "closed" stands for the last edge.
    const int n = 4 + (index + p) % 17;
    const double radius = 0.5 + p * 0.25;
    for (int i = 0; i < n; ++i) {
      if (i) s += ',';
      const double a = 6.283185307179586 * i / n;
      double lx = radius * std::cos(a), ly = radius * std::sin(a);
      // Applied before the turn by frame, so the point moves outwards along the element's own x
      // axis, from 0.5 to 0.6. Each element has a profile 0 to change.
      if (v.reshape && p == 0 && i == 0) lx += 0.1;
      append_point(s, x + v.shift + c * lx - sn * ly, y + sn * lx + c * ly, z + p * 0.5);
    }
    s += "]}";
  }
  s += R"(],"bounds":[)";
  // Taken from the unshifted x, so bounds and mesh stay equal on both sides even for a moved
  // element.
  const double corners[6] = {x - 1, y - 1, z, x + 1, y + 1, z + 3};
  for (int i = 0; i < 6; ++i) {
    if (i) s += ',';
    append_number(s, corners[i]);
  }
  s += R"(],"mesh":[)";
  // Corners 0 to 3 run round the bottom from the least x and y, 4 to 7 lie above them; each
  // triangle winds so that its normal points outwards.
  static const int triangles[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                    1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
  for (int i = 0; i < 36; ++i) {
    if (i) s += ',';
    const int k = triangles[i];
    append_point(s, (k == 1 || k == 2 || k == 5 || k == 6) ? corners[3] : corners[0],
                 (k == 2 || k == 3 || k == 6 || k == 7) ? corners[4] : corners[1],
                 k >= 4 ? corners[5] : corners[2]);
  }
  s += "]}";
}

// Before: elements 0..N-1. After: every tenth deleted, as many added, a fifth modified (moved,
// retyped or reshaped), the rest unchanged.
const std::string& compare_request() {
  // Built once, on the first call, and shared by the benchmarks below.
  static const std::string text = [] {
    std::string s = R"({"action":"compare","before":[)";
    for (int i = 0; i < ELEMENTS_PER_SIDE; ++i) {
      if (i) s += ',';
      append_element(s, i, {});
    }
    s += R"(],"after":[)";
    bool first = true;
    // 10,000 indices past the end replace the 10,000 skipped, so this side also holds 100,000
    // elements.
    for (int i = 0; i < ELEMENTS_PER_SIDE + ELEMENTS_PER_SIDE / 10; ++i) {
      if (i < ELEMENTS_PER_SIDE && i % 10 == 0) continue;
      Variation v;
      // The remainders 1, 2 and 12 never overlap, so an element gets one change at most: 10,000
      // moved, 5,000 retyped, 5,000 reshaped.
      if (i < ELEMENTS_PER_SIDE && i % 10 == 1) v.shift = 0.05;
      if (i < ELEMENTS_PER_SIDE && i % 20 == 2) v.retype = true;
      if (i < ELEMENTS_PER_SIDE && i % 20 == 12) v.reshape = true;
      // Index 0 is skipped, so the comma cannot depend on i as it does for the before side.
      if (!first) s += ',';
      first = false;
      append_element(s, i, v);
    }
    s += "]}";
    return s;
  }();
  return text;
}

void BM_CompareRequestExport(benchmark::State& state) {
  // The request is an argument, so it is built before the run starts and stays out of the timing.
  velmo::bench::run_text_export(state, velmo_changes_request, compare_request());
}
BENCHMARK(BM_CompareRequestExport)->Unit(benchmark::kMillisecond);

void BM_TokenizeOnly(benchmark::State& state) { velmo::bench::run_tokenize_only(state, compare_request()); }
BENCHMARK(BM_TokenizeOnly)->Unit(benchmark::kMillisecond);

void BM_BareSaxParse(benchmark::State& state) { velmo::bench::run_bare_parse(state, compare_request()); }
BENCHMARK(BM_BareSaxParse)->Unit(benchmark::kMillisecond);

void BM_BareSaxParseStrict(benchmark::State& state) {
  // The flags are a template argument, fixed at compile time, hence a function of its own.
  velmo::bench::run_bare_parse<velmo::bench::kLibraryReadFlags>(state, compare_request());
}
BENCHMARK(BM_BareSaxParseStrict)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
