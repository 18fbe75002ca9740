/*
 * Checks fit_rectangle on hand-made corner lists and find_rectangles on drawings of loose lines.
 * The hand-made outlines are compared with exact equality, not within a tolerance. The larger
 * drawings come from two seeded generators and go both through find_rectangles and through a slow
 * reference search, which welds line ends into points, builds a graph of edges, walks its loops of
 * four and hands them to the same fit_rectangle. Both results must agree in order and byte for
 * byte, so a change of weld order or loop order can fail the test even where the same rectangles
 * are found.
 */
#include "plan/rectangles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "plan/spatial_hash.h"

namespace velmo::plan {

using geometry::Point3;
using geometry::SpaceSegment;
namespace {

constexpr double kMM = geometry::MM_IN_FEET;
constexpr double kPi = geometry::PI;

struct FitCase {
  std::string name;
  std::vector<Point3> corners;
  std::optional<OutlineRecord> expected;  // compared field by field, exactly
};

// A mismatch in presence ends the helper at the ASSERT, so the dereferences below run only when
// both sides hold an outline. The circle field is held to 0.0 whatever the expected record says.
void expect_outline(const std::optional<OutlineRecord>& got,
                    const std::optional<OutlineRecord>& expected, const std::string& name) {
  ASSERT_EQ(got.has_value(), expected.has_value()) << name;
  if (!got) return;
  EXPECT_EQ(got->cx, expected->cx) << name;
  EXPECT_EQ(got->cy, expected->cy) << name;
  EXPECT_EQ(got->length, expected->length) << name;
  EXPECT_EQ(got->width, expected->width) << name;
  EXPECT_EQ(got->angle, expected->angle) << name;
  EXPECT_EQ(got->circle, 0.0) << name;
}

TEST(FitRectangle, MeasuresLevelRectangles) {
  const double deg = kPi / 180;
  // A side of length 4 leaning at 89 degrees. Used for both short sides it keeps opposite sides
  // equal and parallel, so only the corner angle can make the fit refuse.
  const double c1 = std::cos(89 * deg), s1 = std::sin(89 * deg);
  // The records read centre, length, width, angle, circle: corners spanning 4 by 10 from the
  // origin give centre (2, 5), length 10, width 4 and angle pi / 2, since the long edge runs along
  // y. Where a coordinate has no exact double, the expected value repeats the additions in corner
  // order, because another order could differ in the last bit and fail the exact comparison.
  const std::vector<FitCase> cases{
      {"three points", {{0, 0, 0}, {4, 0, 0}, {4, 10, 0}}, std::nullopt},
      {"five points", {{0, 0, 0}, {4, 0, 0}, {4, 10, 0}, {0, 10, 0}, {0, 5, 0}}, std::nullopt},
      {"short side first: the second edge is the length",
       {{0, 0, 0}, {4, 0, 0}, {4, 10, 0}, {0, 10, 0}},
       OutlineRecord{2, 5, 10, 4, kPi / 2, 0}},
      {"clockwise from the same corner",
       {{0, 0, 0}, {0, 10, 0}, {4, 10, 0}, {4, 0, 0}},
       OutlineRecord{2, 5, 10, 4, kPi / 2, 0}},
      {"a length edge along -x folds to 0",
       {{10, 4, 0}, {0, 4, 0}, {0, 0, 0}, {10, 0, 0}},
       OutlineRecord{5, 2, 10, 4, 0, 0}},
      {"a square keeps edge 0",
       {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}},
       OutlineRecord{1, 1, 2, 2, kPi / 2, 0}},
      {"sides within 3 mm keep the shorter edge 0",
       {{0, 0, 0}, {2, 0, 0}, {2, 2 + 2 * kMM, 0}, {0, 2 + 2 * kMM, 0}},
       OutlineRecord{1, (((0 + 0) + (2 + 2 * kMM)) + (2 + 2 * kMM)) * 0.25, 2, 2 + 2 * kMM, 0, 0}},
      {"a corner 2.9 mm up passes",
       {{0, 0, 0}, {10, 0, 0}, {10, 4, 2.9 * kMM}, {0, 4, 0}},
       OutlineRecord{5, 2, 10, 4, 0, 0}},
      {"a corner 4 mm up", {{0, 0, 0}, {10, 0, 0}, {10, 4, 4 * kMM}, {0, 4, 0}}, std::nullopt},
      {"one degree off square",
       {{0, 0, 0}, {10, 0, 0}, {10 + 4 * c1, 4 * s1, 0}, {4 * c1, 4 * s1, 0}},
       std::nullopt},
      {"an edge of 2 mm", {{0, 0, 0}, {10, 0, 0}, {10, 2 * kMM, 0}, {0, 2 * kMM, 0}}, std::nullopt},
      // Summed pairwise the centre would be 0.65.
      {"the centre sums the corners in order",
       {{0.3, 0, 0}, {0.3 + 0.7, 0, 0}, {0.3 + 0.7, 10, 0}, {0.3, 10, 0}},
       OutlineRecord{0.6499999999999999, 5, 10, (0.3 + 0.7) - 0.3, kPi / 2, 0}},
      {"unequal opposite sides", {{0, 0, 0}, {10, 0, 0}, {10, 4, 0}, {0, 4.1, 0}}, std::nullopt},
  };
  for (const FitCase& c : cases) expect_outline(fit_rectangle(c.corners), c.expected, c.name);
}

// Joins each point to the next; the modulo closes the loop, so the last of n segments runs from
// point n - 1 back to point 0.
std::vector<SpaceSegment> outline(const std::vector<Point3>& points) {
  std::vector<SpaceSegment> segments;
  for (std::size_t i = 0; i < points.size(); ++i)
    segments.push_back({points[i], points[(i + 1) % points.size()]});
  return segments;
}

TEST(FindRectangles, FindsEachClosedLoopOfFourLinesOnce) {
  // Below the 3 mm weld tolerance, so the four lines still close.
  const double miss = 2.5 * kMM;
  // Each line's start misses the previous line's end by 2.5 mm.
  const std::vector<SpaceSegment> loose{{{0, 0, 0}, {10, 0, 0}},
                                        {{10 + miss, 0, 0}, {10, 4, 0}},
                                        {{10, 4 + miss, 0}, {0, 4, 0}},
                                        {{0, 4, miss}, {0, miss, 0}}};
  const auto found = find_rectangles(loose);
  ASSERT_EQ(found.size(), 1u);
  // The corners are the first arrivals at each place.
  EXPECT_EQ(found[0].corners[0].x, 0.0);
  // 10 and not 10 + miss, because the first line's end is welded before the second line's start.
  // The same holds at the other corners, which is why the length below is exactly 10.
  EXPECT_EQ(found[0].corners[1].x, 10.0);
  EXPECT_EQ(found[0].outline.length, 10.0);

  // Every line again in reverse. The ends weld to the same four points and an edge has no
  // direction, so no second loop arises.
  std::vector<SpaceSegment> twice = loose;
  for (const SpaceSegment& s : loose) twice.push_back({s.end, s.start});
  EXPECT_EQ(find_rectangles(twice).size(), 1u);

  // The bottom side is broken at x = 5, which makes a loop of five edges. Collinear pieces are not
  // merged, so nothing is found.
  std::vector<SpaceSegment> split =
      outline({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 4, 0}, {0, 4, 0}});
  EXPECT_TRUE(find_rectangles(split).empty());

  // With both diagonals the four corners form three loops of four edges. Two of them cross over
  // themselves, using both diagonals and two opposite sides, and the fit refuses those.
  std::vector<SpaceSegment> crossed = outline({{0, 0, 0}, {10, 0, 0}, {10, 4, 0}, {0, 4, 0}});
  crossed.push_back({{0, 0, 0}, {10, 4, 0}});
  crossed.push_back({{10, 0, 0}, {0, 4, 0}});
  EXPECT_EQ(find_rectangles(crossed).size(), 1u);
}

TEST(FindRectangles, TwoSquaresSharingASideAreTwoRectangles) {
  // The six-line outline around both is a loop of six, not four.
  std::vector<SpaceSegment> segments =
      outline({{0, 0, 0}, {4, 0, 0}, {8, 0, 0}, {8, 4, 0}, {4, 4, 0}, {0, 4, 0}});
  // The shared side splits the ring of six into two loops of four, with centres at x = 2 and x =
  // 6. Taking it away again below leaves no loop of four.
  segments.push_back({{4, 0, 0}, {4, 4, 0}});
  auto found = find_rectangles(segments);
  ASSERT_EQ(found.size(), 2u);
  // Sorted by centre so that this test does not depend on the order of the results.
  std::sort(found.begin(), found.end(), [](const RectangleLoop& a, const RectangleLoop& b) {
    return a.outline.cx < b.outline.cx;
  });
  EXPECT_EQ(found[0].outline.cx, 2.0);
  EXPECT_EQ(found[1].outline.cx, 6.0);
  segments.pop_back();
  EXPECT_TRUE(find_rectangles(segments).empty());
}

// The search done plainly: the welder's 27 cells in a sorted map, the edge set as a sorted set,
// the adjacency built from it, and the loops enumerated from that.
std::vector<RectangleLoop> plain_find_rectangles(const std::vector<SpaceSegment>& segments) {
  using Cell = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
  // Each cell lists its points in order of insertion, which decides between several candidates in
  // one cell.
  std::map<Cell, std::vector<std::uint64_t>> cells;
  std::vector<Point3> welded;
  // Adds through unsigned because signed overflow is undefined; a neighbour past either end of the
  // range wraps round to the other end.
  const auto wrap = [](std::int64_t v, std::int64_t d) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) + static_cast<std::uint64_t>(d));
  };
  // Returns the index of the first welded point that coincides with p, or appends p and returns
  // its new index. A point that welds is not stored, so later ends are measured against the first
  // arrival only and welds cannot chain.
  const auto weld = [&](const Point3& p) -> std::uint64_t {
    const CellKey k = cell_key(p, geometry::POINT_TOL);
    // The nesting order is part of the result: when p coincides with two stored points, the one in
    // the earlier cell wins, even if its index is higher.
    for (std::int64_t di = -1; di <= 1; ++di)
      for (std::int64_t dj = -1; dj <= 1; ++dj)
        for (std::int64_t dk = -1; dk <= 1; ++dk) {
          const auto found = cells.find({wrap(k.i, di), wrap(k.j, dj), wrap(k.k, dk)});
          if (found == cells.end()) continue;
          for (const std::uint64_t w : found->second)
            if (geometry::coincide(welded[w], p)) return w;
        }
    welded.push_back(p);
    cells[{k.i, k.j, k.k}].push_back(welded.size() - 1);
    return welded.size() - 1;
  };
  std::set<std::pair<std::uint64_t, std::uint64_t>> edges;
  for (const SpaceSegment& s : segments) {
    // Start before end, line by line: the indices number the points by first arrival, and both the
    // loop order and the stored corners follow from them.
    const std::uint64_t a = weld(s.start);
    const std::uint64_t b = weld(s.end);
    // A line whose two ends weld together has no edge. Ordering the pair makes repeated and
    // reversed lines the same set entry.
    if (a != b) edges.insert({std::min(a, b), std::max(a, b)});
  }
  std::vector<std::vector<std::uint64_t>> adjacency(welded.size());
  // The set runs in sorted order, so each neighbour list comes out ascending, and so do the loops
  // enumerated from it.
  for (const auto& [i, j] : edges) {
    adjacency[i].push_back(j);
    adjacency[j].push_back(i);
  }
  std::vector<RectangleLoop> loops;
  // A loop of four could be met from four starts in two directions. Requiring a to be the smallest
  // index fixes the start and d > b fixes the direction: the loop 0, 1, 2, 3 is taken as a = 0, b
  // = 1, d = 3, while its reverse with b = 3, d = 1 is passed over. These conditions also keep the
  // four points distinct.
  for (std::uint64_t a = 0; a < welded.size(); ++a)
    for (const std::uint64_t b : adjacency[a])
      if (b > a)
        for (const std::uint64_t c : adjacency[b])
          if (c > a)
            for (const std::uint64_t d : adjacency[c])
              if (d > b && edges.count({a, d})) {
                const std::array<Point3, 4> corners{welded[a], welded[b], welded[c], welded[d]};
                if (const auto outline = fit_rectangle(corners)) loops.push_back({corners, *outline});
              }
  return loops;
}

// Compares bytes, which is stricter than ==: 0.0 and -0.0 count as different.
bool same_bits(const RectangleLoop& x, const RectangleLoop& y) {
  return std::memcmp(&x.corners, &y.corners, sizeof x.corners) == 0 &&
         std::memcmp(&x.outline, &y.outline, sizeof x.outline) == 0;
}

// Bays of a grid drawn as loose lines whose ends miss by up to 2.9 mm, some drawn twice, reversed
// or split, with noise lines, lines whose ends weld together, and ends a little off level; large
// enough that the search's tables leave the small-allocation path.
std::vector<SpaceSegment> loose_grid(std::size_t bays, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  // Per axis 2.9 / sqrt(3) mm, so an end lies at most 2.9 mm from its grid point in space. Two
  // ends at one corner can still be up to 5.8 mm apart and then may not weld.
  std::uniform_real_distribution<double> miss(-2.9 * kMM / std::sqrt(3.0), 2.9 * kMM / std::sqrt(3.0));
  std::uniform_real_distribution<double> unit(0, 1);
  const auto near = [&](double x, double y) { return Point3{x + miss(random), y + miss(random), miss(random)}; };
  std::vector<SpaceSegment> segments;
  // Columns per row: 300 bays give 17 + 1 = 18.
  const auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(bays))) + 1;
  for (std::size_t n = 0; n < bays; ++n) {
    // Bays of 2 by 1.5 ft, every few an oblique one that no rectangle takes.
    const double x = static_cast<double>(n % side) * 2, y = static_cast<double>(n / side) * 1.5;
    // Moves the top of the left side 0.3 ft along x, far past the weld tolerance, so that it
    // misses the grid corner.
    const double skew = n % 7 == 3 ? 0.3 : 0.0;
    // One draw decides all the variants: below 0.1 the left side is split, above 0.8 the bottom
    // side is drawn again in reverse, and above 0.9 a line with both ends near one grid point is
    // added as well.
    const double roll = unit(random);
    // Each bay draws only its bottom and left sides; its top and right come from the neighbouring
    // bays.
    segments.push_back({near(x, y), near(x + 2, y)});
    if (roll < 0.1) {
      segments.push_back({near(x, y + 0.75), near(x, y)});
      segments.push_back({near(x, y + 1.5), near(x, y + 0.75)});
    } else {
      segments.push_back({near(x + skew, y + 1.5), near(x, y)});
    }
    if (roll > 0.8) segments.push_back({near(x + 2, y), near(x, y)});
    if (roll > 0.9) segments.push_back({near(x, y), near(x, y)});
    if (n % 11 == 0)
      segments.push_back({near(x + 2 * unit(random), y + 1.5 * unit(random)),
                          near(x + 2 * unit(random), y + 1.5 * unit(random))});
  }
  // The grid's far sides.
  for (std::size_t i = 0; i < side; ++i) {
    const double x = static_cast<double>(i) * 2, y = static_cast<double>(side) * 1.5;
    segments.push_back({near(x, y), near(x + 2, y)});
    // The factor 0.75 turns the column step of 2 into the row step of 1.5: i = 2 gives x = 4 and a
    // line from y = 3 to y = 4.5.
    segments.push_back({near(side * 2.0, x * 0.75), near(side * 2.0, x * 0.75 + 1.5)});
  }
  return segments;
}

// Ends strung 2 to 4 mm apart across cell boundaries at every height step, so that which welded
// point an end takes depends on the visit order and on welding not chaining.
std::vector<SpaceSegment> strung_ends(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> step(2 * kMM, 4 * kMM);
  std::uniform_int_distribution<int> pick(0, 399);
  std::vector<Point3> points;
  // Starts at a negative x and, with 400 steps of at least 2 mm, ends at a positive one, so cells
  // on both sides of zero are used.
  double x = -100 * geometry::POINT_TOL;
  for (int i = 0; i < 400; ++i) {
    x += step(random);
    points.push_back({x, (i % 3) * 0.5 * geometry::POINT_TOL, (i % 5 - 2) * 0.9 * geometry::POINT_TOL});
  }
  std::vector<SpaceSegment> segments;
  // Both ends are drawn from the same 400 points, so points recur often and a line may start and
  // end at the same one.
  for (int i = 0; i < 3000; ++i) segments.push_back({points[pick(random)], points[pick(random)]});
  return segments;
}

TEST(FindRectangles, MatchesThePlainStepsLoopForLoop) {
  const std::vector<std::vector<SpaceSegment>> drawings{loose_grid(40'000, 1), loose_grid(300, 2),
                                                        strung_ends(3), strung_ends(4)};
  for (std::size_t t = 0; t < drawings.size(); ++t) {
    const RectangleLoops got = find_rectangles(drawings[t]);
    const std::vector<RectangleLoop> expected = plain_find_rectangles(drawings[t]);
    // Only the grids must yield many rectangles. Without this check two empty results would agree
    // and the comparison would prove nothing.
    if (t < 2) {
      EXPECT_GT(expected.size(), drawings[t].size() / 20) << t;
    }
    ASSERT_EQ(got.size(), expected.size()) << t;
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(same_bits(got[i], expected[i])) << t << " " << i;
  }
}

}  // namespace
}  // namespace velmo::plan
