/*
 * Checks how a flat array of doubles is read as records of kind, count and values, and how results
 * are copied out to a caller's buffer. The stream cases run through read_all, which collects what
 * the callback receives, so each case states both which records arrive and where reading stops.
 * The copy test fills its buffer with a marker value to see which positions were written.
 */
#include "plan/stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "text_export/copy_rule.h"

namespace velmo::plan {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Holds its own copy of the values, so that records can be compared after the reading has ended.
struct Taken {
  std::uint32_t kind;
  std::vector<double> values;
  friend bool operator==(const Taken&, const Taken&) = default;
};

std::vector<Taken> read_all(const std::vector<double>& stream) {
  std::vector<Taken> taken;
  read_geometry_stream(stream.data(), stream.size(), [&](const GeometryRecord& r) {
    taken.push_back({r.kind, {r.values.begin(), r.values.end()}});
  });
  return taken;
}

struct StreamCase {
  std::string name;
  std::vector<double> stream;
  std::vector<Taken> expected;
};

const std::vector<double> kSix{1, 2, 3, 4, 5, 6};

TEST(GeometryStream, ReadsRecordsAsTheirCountsSay) {
  // The first double beyond the limit, while 1e12 itself must still pass.
  const double above_max = std::nextafter(MAX_COORD, kInf);
  // A bad count and a bad value act differently. A count of 7 with four doubles left ends the
  // reading but keeps the records before it. An out-of-range value drops only its own record,
  // since the count still tells where the next one begins.
  const std::vector<StreamCase> cases{
      {"one double is empty", {1}, {}},
      {"a count past the end stops the reading",
       {1, 6, 1, 2, 3, 4, 5, 6, 1, 7, 1, 2, 3, 4},
       {{1, kSix}}},
      {"a NaN count is 0", {1, kNaN, 1, 6, 1, 2, 3, 4, 5, 6}, {{1, {}}, {1, kSix}}},
      {"a negative count is 0", {1, -3, 1, 6, 1, 2, 3, 4, 5, 6}, {{1, {}}, {1, kSix}}},
      {"counts and kinds truncate", {1.99, 6.9, 1, 2, 3, 4, 5, 6}, {{1, kSix}}},
      {"kinds below 1 are 0",
       {0.5, 0, -1, 0, kNaN, 0, -kInf, 0},
       {{0, {}}, {0, {}}, {0, {}}, {0, {}}}},
      {"a huge count stops the reading", {1, 0x1p64 - 2048, 1, 2}, {}},
      {"an infinite count stops the reading", {1, kInf, 1, 2}, {}},
      {"magnitude 1e12 passes", {1, 6, 1e12, -1e12, 0, 0, 0, 0}, {{1, {1e12, -1e12, 0, 0, 0, 0}}}},
      {"beyond 1e12, infinity and NaN skip the record only",
       {1,    6, above_max, 0, 0, 0, 0, 0, 1, 6,    0, -above_max, 0, 0, 0, 0, 1, 6, 0, 0,
        kInf, 0, 0,         0, 1, 6, 0, 0, 0, kNaN, 0, 0,          1, 6, 1, 2, 3, 4, 5, 6},
       {{1, kSix}}},
      {"kind and count are not limit-tested",
       {1e300, 6, 1, 2, 3, 4, 5, 6},
       {{std::numeric_limits<std::uint32_t>::max(), kSix}}},
      {"a line of nine values reaches the caller, who skips it",
       {1, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 4, 6, 1, 2, 3, 4, 5, 6},
       {{1, {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {4, kSix}}},
  };
  for (const StreamCase& c : cases) EXPECT_EQ(read_all(c.stream), c.expected) << c.name;
}

TEST(GeometryStream, EmptyStreamReadsNoPointer) {
  int calls = 0;
  read_geometry_stream(nullptr, 0, [&](const GeometryRecord&) { ++calls; });
  // One double cannot hold both a kind and a count, so even a stated size of 1 must not touch the
  // pointer.
  read_geometry_stream(nullptr, 1, [&](const GeometryRecord&) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST(GeometryStream, TruncationSaturates) {
  EXPECT_EQ(stream_count(6.9), 6u);
  EXPECT_EQ(stream_count(-0.5), 0u);
  EXPECT_EQ(stream_count(0x1p64), std::numeric_limits<std::uint64_t>::max());
  // The largest double below 2^64, which converts exactly and so must not saturate.
  EXPECT_EQ(stream_count(0x1p64 - 2048), 0xFFFFFFFFFFFFF800u);
  // Fits 32 bits unsigned but not signed.
  EXPECT_EQ(stream_kind(4e9), 4000000000u);
  EXPECT_EQ(stream_kind(0x1p32), std::numeric_limits<std::uint32_t>::max());
}

struct Pair {
  double a, b;
};

TEST(CopyRule, CopiesOnlyAWholeResult) {
  const std::vector<Pair> five{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
  // The capacity counts records, not doubles. At 4 nothing is copied, yet the return value is
  // still the 5 records needed.
  for (std::size_t capacity : {0u, 4u, 5u, 6u}) {
    // Longer than the 12 doubles that a capacity of 6 allows, so writes past the five records show
    // up as a lost -1.
    std::vector<double> out(14, -1);
    EXPECT_EQ(copy_records(five, out.data(), capacity), 5u);
    const bool copied = capacity >= 5;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const double expected = copied && i < 10 ? static_cast<double>(i + 1) : -1;
      EXPECT_EQ(out[i], expected) << "capacity " << capacity << " position " << i;
    }
  }
  // A null buffer with capacity 0 is a pure size query.
  EXPECT_EQ(copy_records(five, static_cast<double*>(nullptr), 0), 5u);
  double untouched = -1;
  EXPECT_EQ(copy_records(std::vector<Pair>{}, &untouched, 3), 0u);
  EXPECT_EQ(untouched, -1);
}

}  // namespace
}  // namespace velmo::plan
