#include "plan/circles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace velmo::plan {
namespace {

using geometry::point_distance;
constexpr double kPi = geometry::PI;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The group rule as it reads: the first group in creation order, by the plain distance.
std::uint64_t first_group_by_scan(const std::vector<ArcGroup>& groups, const Point3& centre,
                                  double radius) {
  for (std::uint64_t g = 0; g < groups.size(); ++g)
    if (point_distance(groups[g].centre, centre) <= POINT_TOL &&
        std::fabs(groups[g].radius - radius) <= POINT_TOL)
      return g;
  return ArcGroups::kNone;
}

// Arcs crowded about a few centres that sit on cell corners, with offsets on either side of the
// tolerance, so that many arcs match several groups and the earliest must win.
TEST(ArcGroups, FindsTheGroupALinearScanFinds) {
  std::mt19937_64 random(11);
  std::uniform_int_distribution<int> base(0, 5);
  std::uniform_real_distribution<double> offset(-2.5 * POINT_TOL, 2.5 * POINT_TOL);
  ArcGroups groups;
  int matched = 0, several = 0;
  for (int i = 0; i < 6000; ++i) {
    const double b = base(random) * 40 * POINT_TOL;
    const Point3 centre{b + offset(random), -b + offset(random), offset(random)};
    const double radius = 1 + offset(random);
    const std::uint64_t expected = first_group_by_scan(groups.groups(), centre, radius);
    ASSERT_EQ(groups.find(centre, radius), expected) << i;
    if (expected != ArcGroups::kNone) {
      ++matched;
      int matches = 0;
      for (const ArcGroup& g : groups.groups())
        matches += point_distance(g.centre, centre) <= POINT_TOL &&
                   std::fabs(g.radius - radius) <= POINT_TOL;
      several += matches > 1;
    }
    groups.add(centre, radius, {0, 1});
  }
  EXPECT_GT(matched, 3000);
  EXPECT_GT(several, 1000);
  EXPECT_GT(groups.groups().size(), 500u);
}

TEST(AngularSteps, WrapIntoAHalfTurnEitherWay) {
  const std::vector<PolarSample> samples{{1, 3}, {1, -3}, {1, 0}, {1, kPi}};
  const std::vector<double> steps = angular_steps(samples);
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_NEAR(steps[0], 2 * kPi - 6, 1e-12);  // -3 - 3 is the short way round forwards
  EXPECT_NEAR(steps[1], 3, 1e-12);
  EXPECT_EQ(steps[2], -kPi);  // half a turn wraps to -pi, never to +pi
  EXPECT_NEAR(steps[3], 3 - kPi, 1e-12);
}

TEST(StepsAreMonotonic, QuarterTurnsOfOneSign) {
  const struct {
    std::string name;
    std::vector<double> steps;
    bool expected;
  } cases[] = {
      {"empty", {}, false},
      {"zero first counts as positive", {0, 0.5, 0.5}, true},
      {"zero later counts as positive", {-0.5, 0, -0.5}, false},
      {"a quarter turn passes", {kPi / 2, 0.1}, true},
      {"more than a quarter turn", {0.1, std::nextafter(kPi / 2, 2.0)}, false},
      {"all negative", {-0.1, -0.2, -kPi / 2}, true},
      {"a sign change", {0.1, -0.1}, false},
      {"NaN", {0.1, kNaN}, false},
      {"NaN first", {kNaN}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(steps_are_monotonic(c.steps), c.expected) << c.name;
}

}  // namespace
}  // namespace velmo::plan
