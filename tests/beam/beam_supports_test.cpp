#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "velmo_core.h"

namespace {

using Point = std::array<double, 3>;
using Box = std::array<double, 6>;  // xmin, ymin, zmin, xmax, ymax, zmax
using Pair = std::array<std::uint64_t, 2>;
constexpr double kTol = 0.00984251968503937;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<Pair> supports(const std::vector<Point>& points, const std::vector<Box>& boxes) {
  const double* p = points.empty() ? nullptr : points[0].data();
  const double* b = boxes.empty() ? nullptr : boxes[0].data();
  const std::size_t n = velmo_beam_supports(p, points.size(), b, boxes.size(), nullptr, 0);
  std::vector<Pair> pairs(n);
  EXPECT_EQ(
      velmo_beam_supports(p, points.size(), b, boxes.size(), n ? pairs[0].data() : nullptr, n), n);
  return pairs;
}

TEST(BeamSupports, FacesGrownByThePointTolerance) {
  const Box box{0, 10, 20, 1, 11, 21};
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      // The grown face exactly as the box grows it, then the next double outwards.
      const double face = side == 0 ? box[axis] - kTol : box[axis + 3] + kTol;
      Point on{0.5, 10.5, 20.5}, off{0.5, 10.5, 20.5};
      on[axis] = face;
      off[axis] = std::nextafter(face, side == 0 ? -1e9 : 1e9);
      EXPECT_EQ(supports({on, off}, {box}), (std::vector<Pair>{{0, 0}}))
          << "axis " << axis << " side " << side;
    }
}

TEST(BeamSupports, PairsByBoxThenAscendingX) {
  const Box a{0, 0, 0, 10, 1, 1};
  struct Case {
    std::string name;
    std::vector<Point> points;
    std::vector<Box> boxes;
    std::vector<Pair> expected;
  };
  const std::vector<Case> cases{
      {"ascending x within a box, grouped by box",
       {{5, 0.5, 0.5}, {1, 0.5, 0.5}, {3, 5, 0.5}, {9, 0.5, 0.5}},
       {a, {2, 4, 0, 4, 6, 1}},
       {{1, 0}, {0, 0}, {3, 0}, {2, 1}}},
      {"equal x: both paired, in point order", {{4, 0.5, 0}, {4, 0.2, 1}}, {a}, {{0, 0}, {1, 0}}},
      {"a box listed twice", {{1, 0.5, 0.5}}, {a, a}, {{0, 0}, {0, 1}}},
      {"a point in two boxes", {{1, 0.5, 0.5}}, {a, {0, 0, 0, 2, 2, 2}}, {{0, 0}, {0, 1}}},
      {"min above max by less than twice the tolerance",
       {{1.002, 0.5, 0.5}},
       {{1.01, 0, 0, 0.995, 1, 1}},
       {{0, 0}}},
      {"min above max by more", {{1, 0.5, 0.5}}, {{1.1, 0, 0, 0.9, 1, 1}}, {}},
      {"-0.0 before 0.0", {{0, 0.5, 0.5}, {-0.0, 0.5, 0.5}}, {a}, {{1, 0}, {0, 0}}},
      {"a NaN y or z is on no box", {{1, kNaN, 0.5}, {1, 0.5, kNaN}}, {a}, {}},
      // Both NaN signs, at either end of the order: the box still pairs exactly its points.
      {"NaN x among the points",
       {{-kNaN, 0.5, 0.5},
        {kNaN, 0.5, 0.5},
        {-kNaN, 0.5, 0.5},
        {-20, 0.5, 0.5},
        {3, 0.5, 0.5},
        {40, 0.5, 0.5}},
       {a, {-30, 0, 0, 50, 1, 1}},
       {{4, 0}, {3, 1}, {4, 1}, {5, 1}}},
      {"NaN box bounds hold nothing",
       {{1, 0.5, 0.5}},
       {{kNaN, 0, 0, 10, 1, 1}, {0, 0, 0, kNaN, 1, 1}, {0, kNaN, 0, 10, 1, 1}},
       {}},
      {"infinite bounds", {{1e300, 0.5, 0.5}}, {{0, 0, 0, INFINITY, 1, 1}}, {{0, 0}}},
      {"no points", {}, {a}, {}},
      {"no boxes", {{1, 0.5, 0.5}}, {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(supports(c.points, c.boxes), c.expected) << c.name;
}

TEST(BeamSupports, CopiesOnlyWhenEveryPairFits) {
  const std::vector<Point> points{{1, 0.5, 0.5}, {2, 0.5, 0.5}, {3, 0.5, 0.5}};
  const Box box{0, 0, 0, 10, 1, 1};
  std::vector<std::uint64_t> out(8, 99);
  EXPECT_EQ(velmo_beam_supports(points[0].data(), 3, box.data(), 1, out.data(), 0), 3u);
  EXPECT_EQ(velmo_beam_supports(points[0].data(), 3, box.data(), 1, out.data(), 2), 3u);
  EXPECT_EQ(out, std::vector<std::uint64_t>(8, 99));
  EXPECT_EQ(velmo_beam_supports(points[0].data(), 3, box.data(), 1, out.data(), 3), 3u);
  EXPECT_EQ(out, (std::vector<std::uint64_t>{0, 0, 1, 0, 2, 0, 99, 99}));
  // A capacity far beyond the buffer is no licence to write past the pairs found.
  std::vector<std::uint64_t> two(2, 99);
  EXPECT_EQ(velmo_beam_supports(points[0].data(), 1, box.data(), 1, two.data(), SIZE_MAX), 1u);
  EXPECT_EQ(two, (std::vector<std::uint64_t>{0, 0}));
  // The sort of SIZE_MAX points cannot be had: nothing is read, 0 comes back.
  EXPECT_EQ(velmo_beam_supports(points[0].data(), SIZE_MAX, box.data(), 1, two.data(), 1), 0u);
  EXPECT_EQ(velmo_beam_supports(nullptr, 0, nullptr, 0, nullptr, 0), 0u);
}

}  // namespace
