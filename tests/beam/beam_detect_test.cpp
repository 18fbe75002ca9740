#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "velmo_core.h"

namespace {

using Record = std::array<double, 8>;  // x0, y0, z0, x1, y1, z1, width, status
// Values of a record's last slot. Beams and rejected rectangles carry their width in the slot
// before it; the other expected records have 0 there.
constexpr double kBeam = 0, kUnpaired = 1, kAmbiguous = 2, kRejected = 3;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each record is a kind, the count of values that follow, and those values: line(0, 0, 0, 5, 0, 0)
// appends 1, 6, 0, 0, 0, 5, 0, 0. The methods return the stream itself so that calls can be
// chained.
struct Stream {
  std::vector<double> values;

  Stream& line(double x0, double y0, double z0, double x1, double y1, double z1) {
    return add(1, {x0, y0, z0, x1, y1, z1});
  }
  Stream& excluded(double x0, double y0, double z0, double x1, double y1, double z1) {
    return add(4, {x0, y0, z0, x1, y1, z1});
  }
  // Plan points at height 0.
  Stream& polyline(std::initializer_list<std::array<double, 2>> points) {
    std::vector<double> v;
    for (const auto& p : points) v.insert(v.end(), {p[0], p[1], 0});
    return add(2, v);
  }
  Stream& add(double kind, const std::vector<double>& data) {
    values.push_back(kind);
    values.push_back(static_cast<double>(data.size()));
    values.insert(values.end(), data.begin(), data.end());
    return *this;
  }
  // A rectangle as four separate lines at height 0, corner to corner.
  Stream& four_lines(double x0, double y0, double x1, double y1) {
    return line(x0, y0, 0, x1, y0, 0)
        .line(x1, y0, 0, x1, y1, 0)
        .line(x1, y1, 0, x0, y1, 0)
        .line(x0, y1, 0, x0, y0, 0);
  }
};

struct Limits {
  double min_width = 0.5;
  double max_width = 2;
  double min_length = 1;
};

std::vector<Record> detect(const std::vector<double>& stream, Limits l = {}) {
  // With capacity 0 the call only reports the number of records; the second call must return the
  // same number.
  const std::size_t n = velmo_beam_detect(stream.data(), stream.size(), l.min_width, l.max_width,
                                          l.min_length, nullptr, 0);
  std::vector<Record> records(n);
  // The arrays lie back to back, so the vector serves as one block of 8 * n doubles. With no
  // records there is no first element to point at, hence the null.
  EXPECT_EQ(velmo_beam_detect(stream.data(), stream.size(), l.min_width, l.max_width, l.min_length,
                              n ? records[0].data() : nullptr, n),
            n);
  return records;
}

struct DetectCase {
  std::string name;
  Stream stream;
  std::vector<Record> expected;
  Limits limits{};
};

void run_cases(const std::vector<DetectCase>& cases) {
  for (const DetectCase& c : cases)
    EXPECT_EQ(detect(c.stream.values, c.limits), c.expected) << c.name;
}

TEST(BeamDetect, SingleLines) {
  // The near copy is 0.009 ft off, about 2.7 mm, and the first line's coordinates are the ones
  // kept. The -0.0 case proves its order through y, because == treats both zeros as equal: the
  // line at y 3 must come first.
  run_cases({
      {"oriented towards increasing x",
       Stream().line(10, 0, 0, 0, 0, 0),
       {{0, 0, 0, 10, 0, 0, 0, kUnpaired}}},
      {"drawn twice, once reversed",
       Stream().line(10, 0, 0, 0, 0, 0).line(0, 0, 0, 10, 0, 0),
       {{0, 0, 0, 10, 0, 0, 0, kUnpaired}}},
      {"a near copy within 3 mm is a duplicate",
       Stream().line(0, 0, 0, 10, 0, 0).line(0.009, 0, 0, 10, 0.009, 0),
       {{0, 0, 0, 10, 0, 0, 0, kUnpaired}}},
      {"45 degrees: x decides",
       Stream().line(1, 1, 0, 0, 0, 0),
       {{0, 0, 0, 1, 1, 0, 0, kUnpaired}}},
      {"steep: y decides", Stream().line(0, 5, 0, 1, 0, 0), {{1, 0, 0, 0, 5, 0, 0, kUnpaired}}},
      {"sloped", Stream().line(0, 0, 0, 10, 0, 0.01), {{0, 0, 0, 10, 0, 0.01, 0, kRejected}}},
      {"plan length exactly min_length",
       Stream().line(0, 0, 0, 1, 0, 0),
       {{0, 0, 0, 1, 0, 0, 0, kRejected}}},
      {"a rejected line is never a duplicate's original",
       Stream().line(0, 0, 0, 1, 0, 0).line(0, 0, 0, 1, 0, 0),
       {{0, 0, 0, 1, 0, 0, 0, kRejected}, {0, 0, 0, 1, 0, 0, 0, kRejected}}},
      {"excluded: as it stands",
       Stream().excluded(5, 0, 0, 0, 0, 0),
       {{5, 0, 0, 0, 0, 0, 0, kRejected}}},
      {"sorted by x0",
       Stream().line(5, 0, 0, 6, 0, 0).line(1, 3, 0, 2, 3, 0),
       {{1, 3, 0, 2, 3, 0, 0, kUnpaired}, {5, 0, 0, 6, 0, 0, 0, kUnpaired}},
       {.min_length = 0.5}},
      {"-0.0 sorts before 0.0",
       Stream().line(0, 0, 0, 5, 0, 0).line(-0.0, 3, 0, 5, 3, 0),
       {{-0.0, 3, 0, 5, 3, 0, 0, kUnpaired}, {0, 0, 0, 5, 0, 0, 0, kUnpaired}},
       {.max_width = 1}},
  });
}

TEST(BeamDetect, Pairs) {
  const Stream pair = Stream().line(0, 0, 0, 10, 0, 0).line(0, 1, 0, 10, 1, 0);
  // In the three-line case max_width 1.5 rules out the outer two as a pair, since they are 2
  // apart, yet they become ambiguous along with the middle line, which has two partners. Ordered
  // comparisons with NaN are false, and the cases fix what follows: a NaN width limit fails the
  // pair, while a NaN min_length lets a line of 0.1 through.
  run_cases({
      {"two parallel lines", pair, {{0, 0.5, 0, 10, 0.5, 0, 1, kBeam}}},
      {"one reversed",
       Stream().line(0, 0, 0, 10, 0, 0).line(10, 1, 0, 0, 1, 0),
       {{0, 0.5, 0, 10, 0.5, 0, 1, kBeam}}},
      {"the width test is inclusive",
       pair,
       {{0, 0.5, 0, 10, 0.5, 0, 1, kBeam}},
       {.min_width = 1.0}},
      {"too wide",
       pair,
       {{0, 0, 0, 10, 0, 0, 0, kUnpaired}, {0, 1, 0, 10, 1, 0, 0, kUnpaired}},
       {.max_width = 0.99}},
      {"ends 0.1 apart along the lines",
       Stream().line(0, 0, 0, 10, 0, 0).line(0, 1, 0, 9.9, 1, 0),
       {{0, 0, 0, 10, 0, 0, 0, kUnpaired}, {0, 1, 0, 9.9, 1, 0, 0, kUnpaired}}},
      {"three lines: every one ambiguous",
       Stream().line(0, 0, 0, 10, 0, 0).line(0, 1, 0, 10, 1, 0).line(0, 2, 0, 10, 2, 0),
       {{0, 0, 0, 10, 0, 0, 0, kAmbiguous},
        {0, 1, 0, 10, 1, 0, 0, kAmbiguous},
        {0, 2, 0, 10, 2, 0, 0, kAmbiguous}},
       {.max_width = 1.5}},
      {"a NaN width limit lets no pair pass",
       pair,
       {{0, 0, 0, 10, 0, 0, 0, kUnpaired}, {0, 1, 0, 10, 1, 0, 0, kUnpaired}},
       {.min_width = kNaN}},
      {"max_width below min_width lets no pair pass",
       pair,
       {{0, 0, 0, 10, 0, 0, 0, kUnpaired}, {0, 1, 0, 10, 1, 0, 0, kUnpaired}},
       {.min_width = 1.5, .max_width = 1.2}},
      {"a NaN min_length rejects nothing",
       Stream().line(0, 0, 0, 0.1, 0, 0),
       {{0, 0, 0, 0.1, 0, 0, 0, kUnpaired}},
       {.min_length = kNaN}},
  });
}

TEST(BeamDetect, Rectangles) {
  // The short sides are exactly the default min_length of 1, yet this outline gives a beam: its
  // segments are not held to the limit one by one as separate lines are.
  const Stream closed = Stream().polyline({{0, 0}, {10, 0}, {10, 1}, {0, 1}, {0, 0}});
  // The square has width 2 under max_width 3 and length 2 over min_length 1, so only its equal
  // sides can reject it. In the strip, the line at x 10 closes both rectangles. The 10 x 5
  // rectangle gives one rejected record, not four unpaired lines.
  run_cases({
      {"four lines",
       Stream().four_lines(0, 0, 10, 1),
       {{0, 0.5, 0, 10, 0.5, 0, 1, kBeam}},
       {.min_length = 0.5}},
      {"a closed polyline", closed, {{0, 0.5, 0, 10, 0.5, 0, 1, kBeam}}},
      {"a strip of two rectangles sharing a cross line",
       Stream()
           .line(0, 0, 0, 10, 0, 0)
           .line(10, 0, 0, 20, 0, 0)
           .line(0, 1, 0, 10, 1, 0)
           .line(10, 1, 0, 20, 1, 0)
           .line(0, 0, 0, 0, 1, 0)
           .line(10, 0, 0, 10, 1, 0)
           .line(20, 0, 0, 20, 1, 0),
       {{0, 0.5, 0, 10, 0.5, 0, 1, kBeam}, {10, 0.5, 0, 20, 0.5, 0, 1, kBeam}},
       {.min_length = 0.5}},
      {"too wide, it still takes its lines",
       Stream().four_lines(0, 0, 10, 5),
       {{0, 2.5, 0, 10, 2.5, 0, 5, kRejected}}},
      {"a square",
       Stream().polyline({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}),
       {{0, 1, 0, 2, 1, 0, 2, kRejected}},
       {.max_width = 3}},
      {"a triangle",
       Stream().polyline({{0, 0}, {4, 0}, {0, 3}, {0, 0}}),
       {{0, 0, 0, 4, 0, 0, 0, kRejected}}},
      {"out and back is one line",
       Stream().polyline({{0, 0}, {5, 0}, {0, 0}}),
       {{0, 0, 0, 5, 0, 0, 0, kUnpaired}}},
      {"an open polyline gives its segments",
       Stream().polyline({{0, 0}, {5, 0}, {5, 5}}),
       {{0, 0, 0, 5, 0, 0, 0, kUnpaired}, {5, 0, 0, 5, 5, 0, 0, kUnpaired}}},
      {"too short as a closed polyline: the final check",
       closed,
       {{0, 0.5, 0, 10, 0.5, 0, 1, kRejected}},
       {.min_length = 12}},
      {"too short as four lines: each line",
       Stream().four_lines(0, 0, 10, 1),
       {{0, 0, 0, 0, 1, 0, 0, kRejected},
        {0, 0, 0, 10, 0, 0, 0, kRejected},
        {0, 1, 0, 10, 1, 0, 0, kRejected},
        {10, 0, 0, 10, 1, 0, 0, kRejected}},
       {.min_length = 12}},
      {"a NaN width limit rejects every rectangle",
       closed,
       {{0, 0.5, 0, 10, 0.5, 0, 1, kRejected}},
       {.max_width = kNaN}},
  });
}

// With min_length 1 the 1-ft sides of the 10 x 1 rectangle are short: they are rejected when
// accepted, so no loop closes and the long sides pair instead.
TEST(BeamDetect, OneFootSidesAreShortAtMinLengthOne) {
  // Records with equal x0 are ordered by y0: the left side starts at (0, 0), the beam at (0, 0.5),
  // and the right side follows at x 10.
  EXPECT_EQ(detect(Stream().four_lines(0, 0, 10, 1).values),
            (std::vector<Record>{{0, 0, 0, 0, 1, 0, 0, kRejected},
                                 {0, 0.5, 0, 10, 0.5, 0, 1, kBeam},
                                 {10, 0, 0, 10, 1, 0, 0, kRejected}}));
}

TEST(BeamDetect, CopiesOnlyAWholeResult) {
  Stream five;
  for (int i = 0; i < 5; ++i) five.line(0, 10.0 * i, 0, 5, 10.0 * i, 0);
  const std::vector<double>& s = five.values;
  std::vector<double> out(8 * 6, -1);
  // Four places are too few for five records, so the full count comes back and the buffer keeps
  // its -1 fill. A caller can retry with enough room.
  EXPECT_EQ(velmo_beam_detect(s.data(), s.size(), 0.5, 2, 1, out.data(), 4), 5u);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](double v) { return v == -1; }));
  EXPECT_EQ(velmo_beam_detect(s.data(), s.size(), 0.5, 2, 1, out.data(), 6), 5u);
  // Slot 33 is y0 of the fifth record, whose line lies at y 40. The slots from 40 on would be a
  // sixth record and must stay as they were.
  EXPECT_EQ(out[8 * 4 + 1], 40.0);
  EXPECT_TRUE(std::all_of(out.begin() + 40, out.end(), [](double v) { return v == -1; }));
  EXPECT_EQ(velmo_beam_detect(nullptr, 0, 0.5, 2, 1, out.data(), 6), 0u);
  const double one = 1;
  EXPECT_EQ(velmo_beam_detect(&one, 1, 0.5, 2, 1, nullptr, 0), 0u);
}

// Each stream holds one well-formed line, 0,0,0 to 5,0,0, among hostile records; the answer is
// pinned: the line where it is read, nothing where a hostile record swallows it.
TEST(BeamDetect, HostileStreams) {
  const double max_count = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
  const std::vector<Record> line{{0, 0, 0, 5, 0, 0, 0, kUnpaired}};
  const std::vector<Record> nothing;
  const std::vector<std::pair<std::vector<double>, std::vector<Record>>> cases{
      // A count past the end ends the reading before anything was read.
      {{1, max_count, 0, 0, 1, 6, 0, 0, 0, 5, 0, 0}, nothing},
      // A NaN value skips its record only.
      {{1, 6, kNaN, 0, 0, 1, 1, 1, 1, 6, 0, 0, 0, 5, 0, 0}, line},
      // An unknown kind and an arc are skipped.
      {{9, 6, 0, 0, 0, 5, 0, 0, 3, 6, 0, 0, 0, 1, 0, 6.28, 1, 6, 0, 0, 0, 5, 0, 0}, line},
      // A one-point polyline and an empty one are skipped; a line of one value then takes the
      // 6 meant as the next count, and the rest reads as records no export takes.
      {{2, 3, 1, 1, 1, 2, 0, 1, 1, 6, 0, 0, 0, 5, 0, 0, 2, 9, 0, 0}, nothing},
      // A line of nine values and an excluded line of five are skipped.
      {{1, 9, 0, 0, 0, 9, 0, 0, 1, 1, 1, 1, 6, 0, 0, 0, 5, 0, 0, 4, 5, 0, 0, 0, 1, 1}, line},
      // Values beyond 1e12 in magnitude skip their record; a negative count reads as 0.
      {{1, 6, 0, 0, 0, 2e12, 0, 0, 1, -6, 1, 6, 0, 0, 0, 5, 0, 0}, line},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(detect(cases[i].first), cases[i].second) << "stream " << i;
}

// A beam drawn at any angle: its axis is the middle line between the sides, its width the
// distance between the sides. A pair's axis runs like a single line (towards increasing x, or
// increasing y when steep); a rectangle's starts at its lower-y end. The sides lie at 3 and
// 4.5 ft from a rotated origin, so a wrong sign of the perpendicular moves the axis off them.
TEST(BeamDetect, BeamsAtArbitraryAngles) {
  for (const double angle : {0.3, 1.2, 2.0, 2.8, -0.5, -1.3, 4.0}) {
    const double c = std::cos(angle), s = std::sin(angle);
    const auto at = [&](double u, double v) {
      return std::array<double, 2>{100 + u * c - v * s, -40 + u * s + v * c};
    };
    std::array<double, 2> a = at(0, 3.75), b = at(10, 3.75);
    const bool steep = std::fabs(b[1] - a[1]) > std::fabs(b[0] - a[0]);
    if (steep ? a[1] > b[1] : a[0] > b[0]) std::swap(a, b);
    const std::array<double, 2> low = a[1] < b[1] ? a : b, high = a[1] < b[1] ? b : a;
    const auto side = [&](Stream& st, double u0, double v0, double u1, double v1) -> Stream& {
      const auto p = at(u0, v0), q = at(u1, v1);
      return st.line(p[0], p[1], 0, q[0], q[1], 0);
    };
    Stream pair, reversed_pair, four;
    side(pair, 0, 3, 10, 3);
    side(pair, 0, 4.5, 10, 4.5);
    side(reversed_pair, 10, 4.5, 0, 4.5);
    side(reversed_pair, 0, 3, 10, 3);
    side(side(side(side(four, 0, 3, 10, 3), 10, 3, 10, 4.5), 10, 4.5, 0, 4.5), 0, 4.5, 0, 3);
    const auto p0 = at(0, 3), p1 = at(10, 3), p2 = at(10, 4.5), p3 = at(0, 4.5);
    Stream closed = Stream().polyline(
        {{p0[0], p0[1]}, {p1[0], p1[1]}, {p2[0], p2[1]}, {p3[0], p3[1]}, {p0[0], p0[1]}});
    const Record as_pair{a[0], a[1], 0, b[0], b[1], 0, 1.5, kBeam};
    const Record as_rectangle{low[0], low[1], 0, high[0], high[1], 0, 1.5, kBeam};
    const std::tuple<const char*, const Stream*, const Record*> forms[] = {
        {"pair", &pair, &as_pair},
        {"reversed pair", &reversed_pair, &as_pair},
        {"four lines", &four, &as_rectangle},
        {"closed polyline", &closed, &as_rectangle}};
    for (const auto& [form, stream, expected_record] : forms) {
      const std::vector<Record> got = detect(stream->values);
      ASSERT_EQ(got.size(), 1u) << form << " at " << angle;
      const Record& expected = *expected_record;
      for (int f = 0; f < 8; ++f)
        EXPECT_NEAR(got[0][f], expected[f], 1e-9) << form << " at " << angle << ", field " << f;
    }
  }
}

// Records that share no point within tolerance unless drawn exactly alike: any order of them
// must give the same bytes.
TEST(BeamDetect, ShufflingIndependentRecordsChangesNothing) {
  std::vector<std::vector<double>> records;
  const auto add = [&](const Stream& s) { records.push_back(s.values); };
  for (int bay = 0; bay < 40; ++bay) {
    // Five rows of eight bays, 30 apart. A bay's drawings reach at most 25 from its corner, so
    // they stay clear of the next bay.
    const double x = 30.0 * (bay % 8), y = 30.0 * (bay / 8);
    add(Stream().line(x, y, 0, x + 12, y, 0));
    add(Stream().line(x + 12, y + 1, 0, x, y + 1, 0));  // its partner, reversed
    add(Stream().line(x, y, 0, x + 12, y, 0));          // an exact duplicate
    add(Stream().line(x, y + 5, 0, x + 12, y + 5, 0));  // three in a row
    add(Stream().line(x, y + 6.5, 0, x + 12, y + 6.5, 0));
    add(Stream().line(x, y + 8, 0, x + 12, y + 8, 0));
    add(Stream().polyline(
        {{x, y + 12}, {x + 12, y + 12}, {x + 12, y + 13}, {x, y + 13}, {x, y + 12}}));
    add(Stream().line(x, y + 16, 0, x + 12, y + 16, 0));  // a rectangle of four lines
    add(Stream().line(x + 12, y + 16, 0, x + 12, y + 17, 0));
    add(Stream().line(x + 12, y + 17, 0, x, y + 17, 0));
    add(Stream().line(x, y + 17, 0, x, y + 16, 0));
    add(Stream().line(x + 1.3, y + 20.7, 0, x + 7.1, y + 24.9, 0));  // a lone sloped line
    add(Stream().line(x + 20, y, 0, x + 20.4, y, 0));                // short
    add(Stream().line(x + 20, y + 3, 0, x + 25, y + 3, 0.5));        // sloped
    add(Stream().excluded(x + 22, y + 9, 0, x + 21, y + 5, 0));
    add(Stream().polyline(
        {{x + 20, y + 12}, {x + 24, y + 12}, {x + 20, y + 15}, {x + 20, y + 12}}));
  }
  const auto joined = [&]() {
    std::vector<double> s;
    for (const auto& r : records) s.insert(s.end(), r.begin(), r.end());
    return s;
  };
  // With max_width 1.6 the lines at 5, 6.5 and 8 match their neighbours 1.5 away, but the outer
  // two do not match each other. With min_length 0.5 the rectangle sides of length 1 stay in play
  // and the 0.4 line is rejected.
  const std::vector<Record> expected =
      detect(joined(), {.min_width = 0.5, .max_width = 1.6, .min_length = 0.5});
  // Each bay gives 11 records: one pair, three ambiguous lines, two rectangles, the lone line, and
  // one each for the short, sloped, excluded and triangle drawings.
  ASSERT_EQ(expected.size(), 40u * 11);
  std::mt19937 random(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(records.begin(), records.end(), random);
    const std::vector<Record> got =
        detect(joined(), {.min_width = 0.5, .max_width = 1.6, .min_length = 0.5});
    ASSERT_EQ(got.size(), expected.size());
    // Comparing bytes also catches a 0.0 that turned into -0.0, which == would let pass.
    EXPECT_EQ(0, std::memcmp(got.data(), expected.data(), got.size() * sizeof(Record))) << round;
  }
}

}  // namespace
