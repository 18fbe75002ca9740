// Every export called from 16 threads at once, each thread walking all calls in its own order;
// every answer must equal the one the same call gave alone. The table below holds one row per
// export; an export the header declares without a row fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <latch>
#include <numbers>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "declared_exports.h"
#include "velmo_core.h"

namespace {

// An answer as bytes, so that text and record results compare alike.
using Answer = std::string;

struct ExportRow {
  std::string name;
  std::vector<std::string> inputs;
  std::function<Answer(const std::string& input)> call;
};

// The files of a fuzz target's seed corpus: sample requests and hostile ones.
std::vector<std::string> corpus(const std::string& target) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(std::string(VELMO_SOURCE_DIR) +
                                                           "/fuzz/corpus/" + target))
    files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> inputs;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return inputs;
}

// The paths of a corpus's files, in name order.
std::vector<std::string> corpus_files(const std::string& target) {
  std::vector<std::string> paths;
  for (const auto& e : std::filesystem::directory_iterator(std::string(VELMO_SOURCE_DIR) +
                                                           "/fuzz/corpus/" + target))
    paths.push_back(e.path().generic_string());  // forward slashes: no JSON escapes needed
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Requests naming each file of a corpus by its path, for exports that read a file.
std::vector<std::string> corpus_paths(const std::string& target) {
  std::vector<std::string> requests;
  for (const std::string& path : corpus_files(target)) requests.push_back("\"" + path + "\"");
  return requests;
}

ExportRow text_row(std::string name, char* (*run)(const char*), std::vector<std::string> inputs) {
  return {std::move(name), std::move(inputs), [run](const std::string& request) {
            char* result = run(request.c_str());
            Answer answer = result ? Answer("text:") + result : Answer("null");
            velmo_floor_free(result);
            return answer;
          }};
}

// Doubles packed into bytes and back, for the raw-array exports' inputs and answers.
std::string packed(const std::vector<double>& values) {
  return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
}
std::vector<double> unpacked(const std::string& bytes) {
  std::vector<double> values(bytes.size() / sizeof(double));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
  return values;
}

// Drawn plans as geometry streams: at each angle, beams as line pairs and as closed polylines,
// lone lines, an arc and an excluded line, so that every angle's perpendicular is exercised.
std::vector<std::string> drawn_plans() {
  std::vector<std::string> plans;
  for (const double angle : {0.0, 0.3, 1.0, 2.5, -0.7, 3.0}) {
    const double c = std::cos(angle), s = std::sin(angle);
    const auto at = [&](double u, double v) { return std::array<double, 2>{u * c - v * s, u * s + v * c}; };
    std::vector<double> stream;
    const auto line = [&](double kind, double u0, double v0, double u1, double v1) {
      const auto a = at(u0, v0), b = at(u1, v1);
      stream.insert(stream.end(), {kind, 6, a[0], a[1], 0, b[0], b[1], 0});
    };
    for (int k = 0; k < 6; ++k) {
      const double v = 4.0 * k;
      line(1, 0, v, 12, v);
      line(1, 12, v + 1, 0, v + 1);
      const auto p = at(0, v + 2), q = at(10, v + 2), r = at(10, v + 3.5), t = at(0, v + 3.5);
      stream.insert(stream.end(), {2, 15, p[0], p[1], 0, q[0], q[1], 0, r[0], r[1], 0, t[0],
                                   t[1], 0, p[0], p[1], 0});
    }
    line(1, 20, 0, 20, 9);
    line(4, 25, 0, 30, 0);
    stream.insert(stream.end(), {3, 6, 5, 5, 0, 2, 0, 3});
    plans.push_back(packed(stream));
  }
  // Hostile records mixed in: a NaN value, a huge one, a count past the end.
  plans.push_back(packed({1, 6, NAN, 0, 0, 1, 0, 0, 1, 6, 1e300, 0, 0, 0, 0, 0, 1, 6, 0, 0, 0, 9,
                          0, 0, 1, 6, 9, 1, 0, 0, 1, 0, 2, 99, 0, 0}));
  return plans;
}

Answer beam_detect_answer(const std::string& input) {
  const std::vector<double> stream = unpacked(input);
  const std::size_t n = velmo_beam_detect(stream.data(), stream.size(), 0.5, 2.0, 1.0, nullptr, 0);
  std::vector<double> out(8 * n);
  const std::size_t m = velmo_beam_detect(stream.data(), stream.size(), 0.5, 2.0, 1.0, out.data(), n);
  return std::to_string(m) + ":" + packed(out);
}

// The drawn plans, and one of columns drawn every way: four lines, a 16-gon, a full arc, arcs in
// three pieces, and two arcs whose centres lie 2 mm apart.
std::vector<std::string> column_plans() {
  std::vector<std::string> plans = drawn_plans();
  std::vector<double> stream;
  for (const auto& [x0, y0, x1, y1] : std::vector<std::array<double, 4>>{
           {0, 0, 2, 0}, {2, 0, 2, 1}, {2, 1, 0, 1}, {0, 1, 0, 0}})
    stream.insert(stream.end(), {1, 6, x0, y0, 0, x1, y1, 0});
  stream.insert(stream.end(), {2, 51});
  for (int k = 0; k <= 16; ++k)
    stream.insert(stream.end(), {5 + std::cos(k * std::numbers::pi / 8), std::sin(k * std::numbers::pi / 8), 0});
  stream.insert(stream.end(), {3, 6, 10, 0, 0, 1, 0.5, 2 * std::numbers::pi});
  for (int k = 0; k < 3; ++k)
    stream.insert(stream.end(), {3, 6, 15, 0, 0, 1, 1 + k * 2 * std::numbers::pi / 3, 2 * std::numbers::pi / 3});
  stream.insert(stream.end(), {3, 6, 20, 0, 0, 1, 0, std::numbers::pi, 3, 6, 20.00656, 0, 0, 1, std::numbers::pi, std::numbers::pi});
  plans.push_back(packed(stream));
  return plans;
}

Answer column_outlines_answer(const std::string& input) {
  const std::vector<double> stream = unpacked(input);
  const std::size_t n = velmo_column_outlines(stream.data(), stream.size(), nullptr, 0);
  std::vector<double> out(6 * n);
  const std::size_t m = velmo_column_outlines(stream.data(), stream.size(), out.data(), n);
  return std::to_string(m) + ":" + packed(out);
}

// The preview's length and offset and the whole buffer it filled.
Answer family_preview_answer(const std::string& path) {
  std::string buffer(64 * 1024, '\xEE');
  std::size_t offset = 0;
  const std::size_t length =
      velmo_family_preview(path.data(), static_cast<std::ptrdiff_t>(path.size()),
                           reinterpret_cast<unsigned char*>(buffer.data()),
                           static_cast<std::ptrdiff_t>(buffer.size()), &offset);
  return std::to_string(length) + ":" + std::to_string(length != 0 ? offset : 0) + ":" + buffer;
}

// Box lists: one box, a flat one, inverted ones, NaN fields, boxes far from the origin, and a few
// hundred of every size.
std::vector<std::string> box_lists() {
  std::vector<std::string> lists = {
      packed({0, 0, 0, 2, 4, 6}),
      packed({3, 3, 3, 3, 3, 3, 5000, 0, 0, 5000, 0, 0}),
      packed({1, 0, 0, 0, 2, 2, NAN, 0, 0, 4, 2, NAN}),
      packed({1e6, 1e6, 1e6, 1e6 + 0.5, 1e6 + 0.25, 1e6 + 2, -1e300, 0, 0, 1e300, 1, 1}),
  };
  std::vector<double> many;
  for (int i = 0; i < 300; ++i) {
    const double x = std::fmod(i * 37.3, 900.0), y = std::fmod(i * 11.9, 400.0), z = (i % 7) * 10.0;
    many.insert(many.end(), {x, y, z, x + 0.1 * (i % 50), y + 1, z + 3});
  }
  lists.push_back(packed(many));
  return lists;
}

Answer inspector_bounds_answer(const std::string& input) {
  const std::vector<double> boxes = unpacked(input);
  const std::size_t n = boxes.size() / 6;
  std::vector<float> vertices(24 * n);
  std::vector<std::uint32_t> indices(36 * n);
  velmo_inspector_bounds(boxes.data(), n, vertices.data(), indices.data());
  return std::string(reinterpret_cast<const char*>(vertices.data()), vertices.size() * sizeof(float)) +
         std::string(reinterpret_cast<const char*>(indices.data()), indices.size() * 4);
}

// Two record arrays in one input: the first array's length in doubles, then both arrays.
std::string two_arrays(const std::vector<double>& first, const std::vector<double>& second) {
  std::vector<double> values{static_cast<double>(first.size())};
  values.insert(values.end(), first.begin(), first.end());
  values.insert(values.end(), second.begin(), second.end());
  return packed(values);
}
struct TwoArrays {
  std::vector<double> first, second;
};
TwoArrays split_arrays(const std::string& input) {
  const std::vector<double> v = unpacked(input);
  const auto split = v.begin() + 1 + static_cast<std::ptrdiff_t>(v[0]);
  return {{v.begin() + 1, split}, {split, v.end()}};
}

// Existing beams (x0, y0, x1, y1, z) on a small grid, and candidates copying, reversing and
// missing them; then a hostile pair with NaN and huge values.
std::vector<std::string> plan_beams() {
  std::vector<double> existing, candidates;
  for (int k = 0; k < 40; ++k) {
    const double x = 20.0 * (k % 8), y = 20.0 * (k / 8), z = 12.0 * (k % 3);
    existing.insert(existing.end(), {x, y, x + 20, y, z});
    candidates.insert(candidates.end(), {x + 20, y + 0.004 * (k % 4), x, y, z + 0.03 * (k % 2)});
  }
  return {two_arrays(candidates, existing),
          two_arrays({NAN, 0, 1, 0, 0, 1e300, 0, 1e300, 1, 0, 0, 0, 1, 0, INFINITY},
                     {1e300, 0, 1e300, 1, 0, 0, 0, 1, 0, 0})};
}

Answer beam_duplicates_answer(const std::string& input) {
  const TwoArrays a = split_arrays(input);
  std::string flags(a.first.size() / 5, '\x7f');
  velmo_beam_duplicates(a.first.data(), a.first.size() / 5, a.second.data(), a.second.size() / 5,
                        0.01, reinterpret_cast<std::uint8_t*>(flags.data()));
  return flags;
}

// Beam end points around column boxes on two storeys, and points with NaN coordinates.
std::vector<std::string> support_points() {
  std::vector<double> points, boxes;
  for (int k = 0; k < 30; ++k) {
    const double x = 25.0 * (k % 6), y = 25.0 * (k / 6);
    boxes.insert(boxes.end(), {x - 0.75, y - 0.75, 0, x + 0.75, y + 0.75, 12});
    boxes.insert(boxes.end(), {x - 0.75, y - 0.75, 12, x + 0.75, y + 0.75, 24});
    for (int e = 0; e < 4; ++e) points.insert(points.end(), {x + 0.2 * e - 0.3, y + 0.76, 12});
    points.insert(points.end(), {x + 10, y, 12});
  }
  return {two_arrays(points, boxes), two_arrays({-NAN, 0, 0, NAN, 0, 0, 0, NAN, 0, 0, 0, 0},
                                                {0, 0, 0, 1, 1, NAN, -1, -1, -1, 1, 1, 1})};
}

Answer beam_supports_answer(const std::string& input) {
  const TwoArrays a = split_arrays(input);
  const std::size_t n = a.first.size() / 3, m = a.second.size() / 6;
  const std::size_t count = velmo_beam_supports(a.first.data(), n, a.second.data(), m, nullptr, 0);
  std::vector<std::uint64_t> pairs(2 * count);
  const std::size_t again =
      velmo_beam_supports(a.first.data(), n, a.second.data(), m, pairs.data(), count);
  return std::to_string(again) + ":" +
         std::string(reinterpret_cast<const char*>(pairs.data()), pairs.size() * 8);
}

// Columns (x, y, z_bottom, z_top) over vertical and leaning axes (x0, y0, z0, x1, y1, z1).
std::vector<std::string> column_axes() {
  std::vector<double> columns, axes;
  for (int k = 0; k < 30; ++k) {
    const double x = 25.0 * (k % 6), y = 25.0 * (k / 6);
    axes.insert(axes.end(), {x, y, 0, x + (k % 3 == 0 ? 1.0 : 0.0), y, 12});
    columns.insert(columns.end(), {x + 0.01 * (k % 7), y, 0.5 * (k % 5), 12});
  }
  return {two_arrays(columns, axes),
          two_arrays({0, 0, NAN, NAN, NAN, 0, 0, 1}, {0, 0, NAN, 1, 0, INFINITY})};
}

Answer column_duplicates_answer(const std::string& input) {
  const TwoArrays a = split_arrays(input);
  std::string flags(a.first.size() / 4, '\x7f');
  velmo_column_duplicates(a.first.data(), a.first.size() / 4, a.second.data(),
                          a.second.size() / 6, reinterpret_cast<std::uint8_t*>(flags.data()));
  return flags;
}

// Grid segments on existing lines, reversed, offset and crossing, and zero-length ones.
std::vector<std::string> grid_segments() {
  std::vector<double> segments, existing;
  for (int k = 0; k < 20; ++k) {
    existing.insert(existing.end(), {0, 10.0 * k, 100, 10.0 * k});
    segments.insert(segments.end(), {200, 10.0 * k + 0.004 * (k % 5), 150, 10.0 * k});
    segments.insert(segments.end(), {5.0 * k, -10, 5.0 * k, 300});
    segments.insert(segments.end(), {3, 3, 3, 3});
  }
  return {two_arrays(segments, existing), two_arrays({NAN, 0, 1, 0, 0, 0, 1e308, 1e308}, {})};
}

Answer grid_keep_answer(const std::string& input) {
  const TwoArrays a = split_arrays(input);
  std::string flags(a.first.size() / 4, '\x7f');
  velmo_grid_keep(a.first.data(), a.first.size() / 4, a.second.data(), a.second.size() / 4, 0.01,
                  1e-4, reinterpret_cast<std::uint8_t*>(flags.data()));
  return flags;
}

// One row per export. Release names are exercised by the text rows.
std::vector<ExportRow> export_rows() {
  return {
      text_row("velmo_floor_scan", velmo_floor_scan, corpus("floor_scan_fuzz")),
      text_row("velmo_floor_framing_plan", velmo_floor_framing_plan, corpus("framing_plan_fuzz")),
      text_row("velmo_wall_finish_footprint", velmo_wall_finish_footprint,
               corpus("wall_finish_footprint_fuzz")),
      text_row("velmo_changes_request", velmo_changes_request, corpus("changes_request_fuzz")),
      text_row("velmo_element_workbook", velmo_element_workbook,
               corpus_paths("element_workbook_fuzz")),
      {"velmo_beam_detect", drawn_plans(), beam_detect_answer},
      {"velmo_column_outlines", column_plans(), column_outlines_answer},
      {"velmo_family_preview", corpus_files("family_preview_fuzz"), family_preview_answer},
      {"velmo_inspector_bounds", box_lists(), inspector_bounds_answer},
      {"velmo_beam_duplicates", plan_beams(), beam_duplicates_answer},
      {"velmo_beam_supports", support_points(), beam_supports_answer},
      {"velmo_column_duplicates", column_axes(), column_duplicates_answer},
      {"velmo_grid_keep", grid_segments(), grid_keep_answer},
  };
}

TEST(Concurrency, EveryExportHasARowWithInputs) {
  std::set<std::string> expected;
  for (const std::string& name : velmo::test::declared_exports())
    if (!name.ends_with("_free")) expected.insert(name);
  std::set<std::string> listed;
  for (const ExportRow& row : export_rows()) {
    EXPECT_FALSE(row.inputs.empty()) << row.name;
    listed.insert(row.name);
  }
  EXPECT_EQ(listed, expected);
}

TEST(Concurrency, SixteenThreadsAnswerAsOneDoes) {
  const std::vector<ExportRow> rows = export_rows();
  struct Call {
    const ExportRow* row;
    const std::string* input;
    Answer alone;
  };
  std::vector<Call> calls;
  for (const ExportRow& row : rows)
    for (const std::string& input : row.inputs) calls.push_back({&row, &input, row.call(input)});
  ASSERT_FALSE(calls.empty());

  constexpr std::size_t kThreads = 16, kRounds = 20;
  std::vector<std::string> mismatch(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      // A stride prime to the call count gives each thread its own order over every call.
      std::size_t stride = 2 * t + 1;
      while (std::gcd(stride, calls.size()) != 1) stride += 2;
      for (std::size_t round = 0; round < kRounds; ++round)
        for (std::size_t i = 0; i < calls.size(); ++i) {
          const Call& c = calls[(t + round + i * stride) % calls.size()];
          if (c.row->call(*c.input) != c.alone && mismatch[t].empty())
            mismatch[t] = c.row->name + " on input " +
                          std::to_string(c.input - c.row->inputs.data());
        }
    });
  for (std::thread& t : threads) t.join();
  for (std::size_t t = 0; t < kThreads; ++t) EXPECT_EQ(mismatch[t], "") << "thread " << t;
}

}  // namespace
