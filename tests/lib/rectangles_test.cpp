/*
 * Checks the fitting of a level rectangle to four corners and the search for such rectangles among
 * loose line segments. The fit returns centre, length, width and angle, or nothing when the
 * corners are too few, too many, uneven or tilted. The search joins segment ends that nearly meet,
 * follows loops of four lines and reports each with its corners and fitted outline. Lengths are in
 * feet, while the tolerances are probed in millimetres.
 */
#include "lib/rectangles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace velmo::plan {
namespace {

// One millimetre in feet, 1 / 304.8.
constexpr double kMM = 0.0032808398950131233;
constexpr double kPi = std::numbers::pi;

struct FitCase {
  std::string name;
  std::vector<Point3> corners;
  std::optional<OutlineRecord> expected;  // compared field by field, exactly
};

// The presence check is an ASSERT, so a mismatch leaves this helper before either side is
// dereferenced; the early return covers the case where both are absent. The circle field is held
// to 0 whatever the expected record says.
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
  // A unit vector at 89 degrees. Sides of 10 and 4 built on it keep opposite sides equal, so the
  // angle alone is what rejects that case.
  const double c1 = std::cos(89 * deg), s1 = std::sin(89 * deg);
  // Length and angle come from the longer edge, except when the sides differ by less than the
  // tolerance: then edge 0 is the length even if it is shorter, as with 2 against 2 plus 2 mm. The
  // expected centres repeat the order of summing because the comparison is exact: 0.3 + 1 + 1 +
  // 0.3, added left to right and quartered, gives 0.6499999999999999.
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

// The modulo joins the last point to the first, so n points give n segments and a closed loop.
std::vector<SpaceSegment> outline(const std::vector<Point3>& points) {
  std::vector<SpaceSegment> segments;
  for (std::size_t i = 0; i < points.size(); ++i)
    segments.push_back({points[i], points[(i + 1) % points.size()]});
  return segments;
}

TEST(FindRectangles, FindsEachClosedLoopOfFourLinesOnce) {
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
  // The second line starts at 10 + miss, but the first line had already reached 10, so the corner
  // stays there and the length is exactly 10.
  EXPECT_EQ(found[0].corners[1].x, 10.0);
  EXPECT_EQ(found[0].outline.length, 10.0);

  std::vector<SpaceSegment> twice = loose;
  // Each line is added again with its ends swapped; neither the direction nor the repeat may
  // produce a second rectangle.
  for (const SpaceSegment& s : loose) twice.push_back({s.end, s.start});
  EXPECT_EQ(find_rectangles(twice).size(), 1u);

  std::vector<SpaceSegment> split =
      outline({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 4, 0}, {0, 4, 0}});
  // The bottom side is cut at x = 5, which makes a loop of five lines. Collinear pieces are not
  // merged, so nothing is found.
  EXPECT_TRUE(find_rectangles(split).empty());

  std::vector<SpaceSegment> crossed = outline({{0, 0, 0}, {10, 0, 0}, {10, 4, 0}, {0, 4, 0}});
  crossed.push_back({{0, 0, 0}, {10, 4, 0}});
  crossed.push_back({{10, 0, 0}, {0, 4, 0}});
  // The diagonals open two more loops of four lines, each made of two opposite sides and both
  // diagonals. They visit the corners in a crossed order, so the fit must refuse them.
  EXPECT_EQ(find_rectangles(crossed).size(), 1u);
}

TEST(FindRectangles, TwoSquaresSharingASideAreTwoRectangles) {
  // The six-line outline around both is a loop of six, not four.
  std::vector<SpaceSegment> segments =
      outline({{0, 0, 0}, {4, 0, 0}, {8, 0, 0}, {8, 4, 0}, {4, 4, 0}, {0, 4, 0}});
  segments.push_back({{4, 0, 0}, {4, 4, 0}});
  auto found = find_rectangles(segments);
  ASSERT_EQ(found.size(), 2u);
  // Sorting by centre keeps the test independent of the order in which loops are found.
  std::sort(found.begin(), found.end(), [](const RectangleLoop& a, const RectangleLoop& b) {
    return a.outline.cx < b.outline.cx;
  });
  EXPECT_EQ(found[0].outline.cx, 2.0);
  EXPECT_EQ(found[1].outline.cx, 6.0);
  // Without the shared side only the loop of six remains.
  segments.pop_back();
  EXPECT_TRUE(find_rectangles(segments).empty());
}

}  // namespace
}  // namespace velmo::plan
