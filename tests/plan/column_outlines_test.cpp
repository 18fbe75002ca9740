/*
 * Checks how velmo_column_outlines finds rectangles and circles in a flat stream of drawn lines,
 * polylines and arcs. Stream builds the input, outlines fetches the records, and expect_cases
 * compares them with records worked out here. The groups of cases cover rectangles from polylines
 * or loose lines, circles from polygons, and circles from arcs that add up to a full turn. The
 * last two tests cover the calling rules: what is copied into a buffer of a given capacity, and
 * that the order of the input does not show in the output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "geometry/units.h"
#include "velmo_core.h"

namespace {

using Record = std::array<double, 6>;  // cx, cy, length, width, angle, circle
constexpr double kMM = velmo::geometry::MM_IN_FEET;
constexpr double kPi = velmo::geometry::PI;
constexpr double kTwoPi = velmo::geometry::TWO_PI;

// z defaults to 0, so flat figures can be written with two numbers a point.
struct P3 {
  double x, y, z = 0;
};

// A record in the stream is its kind, the count of numbers that follow, and those numbers. The
// methods return the stream itself, so records can be chained in drawing order.
struct Stream {
  std::vector<double> values;

  Stream& line(P3 a, P3 b) { return add(1, {a.x, a.y, a.z, b.x, b.y, b.z}); }
  Stream& excluded(P3 a, P3 b) { return add(4, {a.x, a.y, a.z, b.x, b.y, b.z}); }
  Stream& polyline(const std::vector<P3>& points) {
    std::vector<double> v;
    // The count stored for a polyline is of numbers, not points: the closed rectangle with 5
    // points is stored with 15.
    for (const P3& p : points) v.insert(v.end(), {p.x, p.y, p.z});
    return add(2, v);
  }
  // The height comes last here so that it can be left out, but it goes into the record third,
  // right after cx and cy.
  Stream& arc(double cx, double cy, double r, double start, double sweep, double cz = 0) {
    return add(3, {cx, cy, cz, r, start, sweep});
  }
  Stream& add(double kind, const std::vector<double>& data) {
    values.push_back(kind);
    values.push_back(static_cast<double>(data.size()));
    values.insert(values.end(), data.begin(), data.end());
    return *this;
  }
};

std::vector<Record> outlines(const std::vector<double>& stream) {
  // The first call, with no buffer, asks for the number of records; the second fills a buffer of
  // just that size and has to report the same number. A Record is six doubles in a row, which is
  // why the vector can be passed as one flat array.
  const std::size_t n = velmo_column_outlines(stream.data(), stream.size(), nullptr, 0);
  std::vector<Record> records(n);
  EXPECT_EQ(velmo_column_outlines(stream.data(), stream.size(), reinterpret_cast<double*>(records.data()), n), n);
  return records;
}

// The corners of a 2 by 1 rectangle at (0, 0), counter-clockwise, closed.
const std::vector<P3> kRectangle{{0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}};
const Record kRectangleRecord{1, 0.5, 2, 1, 0, 0};

// A regular polygon of n corners about (cx, cy), closed, `turns` times around.
std::vector<P3> polygon(int n, double cx, double cy, double r, int turns = 1) {
  std::vector<P3> points;
  // The loop includes the end point, so the first corner is repeated to close the figure: 17
  // points for a 16-gon, 33 for two turns.
  for (int k = 0; k <= n * turns; ++k) {
    const double a = kTwoPi * k / n;
    points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return points;
}

// The circle a closed polygon stands for: the middle of its bounding box, and twice the mean of
// its corners' radii about it (the closing point left out).
Record polygon_circle(const std::vector<P3>& closed) {
  double min_x = closed[0].x, max_x = min_x, min_y = closed[0].y, max_y = min_y;
  for (const P3& p : closed) {
    min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
  }
  const double cx = (min_x + max_x) * 0.5, cy = (min_y + max_y) * 0.5;
  double sum = 0;
  for (std::size_t i = 0; i + 1 < closed.size(); ++i)
    sum += std::hypot(closed[i].x - cx, closed[i].y - cy);
  // Results are compared exactly, so the sum runs over the corners in their given order; adding
  // them in another order could change the last bits.
  const double h = sum / static_cast<double>(closed.size() - 1);
  return {cx, cy, h + h, h + h, 0, 1};
}

Record circle(double cx, double cy, double r) { return {cx, cy, r + r, r + r, 0, 1}; }

struct Case {
  std::string name;
  Stream stream;
  std::vector<Record> expected;
};

void expect_cases(const std::vector<Case>& cases) {
  // Vectors are compared as they stand, so the order of the records and how many there are matter
  // as much as their values.
  for (const Case& c : cases) EXPECT_EQ(outlines(c.stream.values), c.expected) << c.name;
}

TEST(ColumnOutlines, Rectangles) {
  // The stream is taken by value so that the lines can follow records already in it. The chain
  // ends in a reference to that parameter, but the lambda's deduced return type is a plain Stream,
  // so a copy is returned.
  const auto four_lines = [](Stream s) {
    // Ends that miss each other by 2 mm; every corner keeps the point that came first.
    return s.line({0, 0}, {2, 0})
        .line({2 + 2 * kMM, 0}, {2, 1})
        .line({2, 1 + 2 * kMM}, {0, 1})
        .line({0, 1}, {0, 2 * kMM});
  };
  const auto three_sides = [] {
    return Stream().line({0, 0}, {2, 0}).line({2, 0}, {2, 1}).line({2, 1}, {0, 1});
  };
  const std::vector<P3> six{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}};
  std::vector<P3> twice = kRectangle;
  // The second lap leaves out its first point, which is already there as the closing point of the
  // first lap: 5 + 4 = 9 points.
  twice.insert(twice.end(), kRectangle.begin() + 1, kRectangle.end());
  // A polyline stands for a line when it has two points, or when it goes out and comes back to
  // within 1 mm of its start; an open one with four points does not. A rectangle found as a
  // polyline and again as four lines is reported twice.
  expect_cases({
      {"empty stream", {}, {}},
      {"closed polyline", Stream().polyline(kRectangle), {kRectangleRecord}},
      {"four lines meeting within 3 mm", four_lines(Stream()), {kRectangleRecord}},
      {"drawn both ways gives two", four_lines(Stream().polyline(kRectangle)),
       {kRectangleRecord, kRectangleRecord}},
      {"traced twice", Stream().polyline(twice), {kRectangleRecord}},
      {"an extra point mid-side", Stream().polyline(six), {}},
      {"closing point missing", Stream().polyline({{0, 0}, {2, 0}, {2, 1}, {0, 1}}), {}},
      {"two-point polylines as lines",
       Stream()
           .polyline({{0, 0}, {2, 0}})
           .polyline({{2, 0}, {2, 1}})
           .polyline({{2, 1}, {0, 1}})
           .polyline({{0, 1}, {0, 0}}),
       {kRectangleRecord}},
      {"a polyline drawn there and back as a line",
       three_sides().polyline({{0, 1}, {0, 0}, {0, 1 - 1 * kMM}}), {kRectangleRecord}},
      {"an open polyline is no line",
       Stream().polyline({{0, 0}, {2, 0}, {2, 1}, {0, 1}}).line({0, 1}, {0, 0}), {}},
      {"an excluded line closes nothing", three_sides().excluded({0, 1}, {0, 0}), {}},
  });
}

TEST(ColumnOutlines, PolylineCircles) {
  const std::vector<P3> gon = polygon(16, 3, 4, 1);
  std::vector<P3> star = polygon(16, 3, 4, 1);
  // Pushing out the odd corners by 10 percent gives radii of 1 and 1.1 in turn. The closing point
  // has an even index and stays on the first corner, so the figure is still closed.
  for (std::size_t k = 1; k < star.size(); k += 2)
    star[k] = {3 + (star[k].x - 3) * 1.1, 4 + (star[k].y - 4) * 1.1};
  std::vector<P3> up4 = gon, up29 = gon;
  // The two heights lie on either side of the limit: one point 4 mm up spoils the circle, 2.9 mm
  // does not, and the expected record ignores z.
  up4[5].z = 4 * kMM;
  up29[5].z = 2.9 * kMM;
  std::vector<P3> clockwise(gon.rbegin(), gon.rend());
  expect_cases({
      {"16-gon", Stream().polyline(gon), {polygon_circle(gon)}},
      {"16-gon clockwise", Stream().polyline(clockwise), {polygon_circle(clockwise)}},
      {"seven distinct points", Stream().polyline(polygon(7, 3, 4, 1)), {}},
      {"eight distinct points", Stream().polyline(polygon(8, 3, 4, 1)),
       {polygon_circle(polygon(8, 3, 4, 1))}},
      {"traced twice", Stream().polyline(polygon(16, 3, 4, 1, 2)), {polygon_circle(gon)}},
      {"star", Stream().polyline(star), {}},
      {"a point 4 mm up", Stream().polyline(up4), {}},
      {"a point 2.9 mm up", Stream().polyline(up29), {polygon_circle(up29)}},
  });
}

TEST(ColumnOutlines, ArcCircles) {
  const double d2 = 2 * kMM, d4 = 4 * kMM;
  // Gaps of 0.001 rad are bridged and gaps of 0.003 are not, both for a lone arc and between
  // halves. In the case of three pieces, the arcs cover 2 to 4.5, 4.5 to 7.5 and, moved up by a
  // turn, 1.2 to 2.1. The second passes 2 pi and goes on to about 1.217, which closes the circle.
  expect_cases({
      {"sweep 2 pi - 0.001", Stream().arc(5, 6, 1, 0.3, kTwoPi - 0.001), {circle(5, 6, 1)}},
      {"sweep 7", Stream().arc(5, 6, 1, -2, 7), {circle(5, 6, 1)}},
      {"radius 0.009", Stream().arc(5, 6, 0.009, 0, kTwoPi), {}},
      {"sweep 0", Stream().arc(5, 6, 1, 0, 0), {}},
      {"negative sweep", Stream().arc(5, 6, 1, 0, -kTwoPi), {}},
      {"a lone arc of 2 pi - 0.003", Stream().arc(5, 6, 1, 1, kTwoPi - 0.003), {}},
      {"two halves", Stream().arc(5, 6, 1, 0, kPi).arc(5, 6, 1, kPi, kPi), {circle(5, 6, 1)}},
      {"two halves with gaps of 0.001",
       Stream().arc(5, 6, 1, 0, kPi - 0.001).arc(5, 6, 1, kPi, kPi - 0.001), {circle(5, 6, 1)}},
      {"two halves with gaps of 0.003",
       Stream().arc(5, 6, 1, 0, kPi - 0.003).arc(5, 6, 1, kPi, kPi - 0.003), {}},
      {"three pieces, one past 2 pi, out of order",
       Stream().arc(5, 6, 1, 2, 2.5).arc(5, 6, 1, 4.5, 3).arc(5, 6, 1, 1.2 - kTwoPi, 0.9),
       {circle(5, 6, 1)}},
      // Unsplit, (3 pi / 2, 5 pi / 2) would leave the turn from 0 to pi / 2 open.
      {"a start of -pi / 2 wraps past 2 pi",
       Stream().arc(5, 6, 1, -kPi / 2, kPi).arc(5, 6, 1, kPi / 2, kPi), {circle(5, 6, 1)}},
      {"centres and radii 2 mm apart join the first",
       Stream().arc(5, 6, 1, 0, kPi).arc(5 + d2, 6, 1 + d2, kPi, kPi), {circle(5, 6, 1)}},
      {"centres 4 mm apart", Stream().arc(5, 6, 1, 0, kPi).arc(5 + d4, 6, 1, kPi, kPi), {}},
      {"heights 4 mm apart", Stream().arc(5, 6, 1, 0, kPi).arc(5, 6, 1, kPi, kPi, d4), {}},
      {"radii 4 mm apart", Stream().arc(5, 6, 1, 0, kPi).arc(5, 6, 1 + d4, kPi, kPi), {}},
      // The last arc matches both groups and joins the one opened first.
      {"an arc near two groups joins the earlier",
       Stream()
           .arc(5 + d4, 6, 1, 0, kPi)
           .arc(5, 6, 1, 0, kPi)
           .arc(5 + d2, 6, 1, kPi, kPi),
       {circle(5 + d4, 6, 1)}},
      {"sorted by cy before cx",
       Stream().arc(1, 2, 1, 0, kTwoPi).arc(5, 1, 1, 0, kTwoPi),
       {circle(5, 1, 1), circle(1, 2, 1)}},
  });
}

TEST(ColumnOutlines, CopiesOnlyAWholeResult) {
  Stream s;
  for (int i = 0; i < 5; ++i) s.arc(10.0 * i, 0, 1, 0, kTwoPi);
  const std::vector<double>& v = s.values;
  constexpr double kGuard = -7;
  // Room for six records while the stream yields five, so the last six numbers show whether
  // anything is written past the result.
  std::vector<double> buffer(6 * 6, kGuard);
  EXPECT_EQ(velmo_column_outlines(nullptr, 0, nullptr, 0), 0u);
  EXPECT_EQ(velmo_column_outlines(v.data(), v.size(), nullptr, 0), 5u);
  // A capacity of 4 is one too few: the call still returns the 5 it needs, and not even the first
  // four records are written.
  EXPECT_EQ(velmo_column_outlines(v.data(), v.size(), buffer.data(), 4), 5u);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](double x) { return x == kGuard; }));
  for (std::size_t capacity : {5, 6}) {
    EXPECT_EQ(velmo_column_outlines(v.data(), v.size(), buffer.data(), capacity), 5u);
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ((Record{buffer[6 * i], buffer[6 * i + 1], buffer[6 * i + 2], buffer[6 * i + 3],
                        buffer[6 * i + 4], buffer[6 * i + 5]}),
                circle(10.0 * i, 0, 1));
    EXPECT_TRUE(
        std::all_of(buffer.begin() + 30, buffer.end(), [](double x) { return x == kGuard; }));
  }
}

// Where ends meet exactly and each circle's arcs share one centre and radius, the stream order
// can reach neither the welded corners nor the groups: any order gives the same bytes.
TEST(ColumnOutlines, StreamOrderDoesNotReachTheResult) {
  // Records are kept apart so that the shuffle moves whole ones and does not mix their numbers.
  std::vector<Stream> records;
  const auto one = [&](auto&& draw) {
    Stream s;
    draw(s);
    records.push_back(s);
  };
  for (int n = 0; n < 60; ++n) {
    // Figures stand 7 apart in x and 9 in y, 8 to a row. The largest reaches 5 by 4 from its
    // corner, so neighbours do not touch and cannot join.
    const double x = 7.0 * (n % 8), y = 9.0 * (n / 8);
    switch (n % 5) {
      case 0:
        one([&](Stream& s) {
          s.polyline({{x, y}, {x + 2, y}, {x + 2, y + 1}, {x, y + 1}, {x, y}});
        });
        break;
      case 1:
        // Sums of corners that are exact, and sides of two lengths: the corner a loop starts
        // from cannot show.
        one([&](Stream& s) { s.line({x, y}, {x + 2, y}); });
        // This side is a two-point polyline drawn against the direction of the loop, so the four
        // pieces mix kinds and directions.
        one([&](Stream& s) { s.polyline({{x + 2, y + 1}, {x + 2, y}}); });
        one([&](Stream& s) { s.line({x + 2, y + 1}, {x, y + 1}); });
        one([&](Stream& s) { s.line({x, y}, {x, y + 1}); });
        break;
      case 2:
        one([&](Stream& s) { s.polyline(polygon(16, x, y, 0.75)); });
        break;
      case 3:
        for (int k = 0; k < 3; ++k)
          one([&](Stream& s) { s.arc(x, y, 0.5, k * kTwoPi / 3 + 1, kTwoPi / 3); });
        break;
      default:
        // A lone line and a half circle are left open on purpose and must yield nothing, whatever
        // stands next to them in the stream.
        one([&](Stream& s) { s.line({x + 3, y + 3}, {x + 5, y + 4}); });
        one([&](Stream& s) { s.arc(x, y, 0.4, 0.5, kPi); });
        break;
    }
  }
  const auto joined = [&] {
    std::vector<double> v;
    for (const Stream& r : records) v.insert(v.end(), r.values.begin(), r.values.end());
    return v;
  };
  const std::vector<Record> first = outlines(joined());
  // 60 figures in five kinds make 12 of each, and four of the kinds give one record apiece.
  EXPECT_EQ(first.size(), 12u * 4);
  std::mt19937 random(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(records.begin(), records.end(), random);
    const std::vector<Record> again = outlines(joined());
    ASSERT_EQ(again.size(), first.size());
    // Comparing bytes is stricter than ==, which would accept -0 for 0. The sizes are checked
    // first because this reads as many bytes as the first result holds.
    EXPECT_EQ(std::memcmp(again.data(), first.data(), first.size() * sizeof(Record)), 0);
  }
}

}  // namespace
