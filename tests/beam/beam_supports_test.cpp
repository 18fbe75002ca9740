#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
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

// Every point tested against every box, in the order the export promises: by box, then by x in
// the total order, equal x in point order.
std::vector<Pair> all_pairs(const std::vector<Point>& points, const std::vector<Box>& boxes) {
  const auto key = [](double v) {
    const auto bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  };
  std::vector<std::size_t> order(points.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return key(points[a][0]) < key(points[b][0]);
  });
  std::vector<Pair> pairs;
  for (std::size_t j = 0; j < boxes.size(); ++j)
    for (std::size_t i : order) {
      bool inside = true;
      for (int a = 0; a < 3; ++a)
        inside =
            inside && boxes[j][a] - kTol <= points[i][a] && points[i][a] <= boxes[j][a + 3] + kTol;
      if (inside) pairs.push_back({i, j});
    }
  return pairs;
}

// Inputs where a box of ordinary size meets many points outside it along x, mixed with the
// values that break a filing by plan cells: equal x, both zeros, NaN and infinities, values too
// large for any cell, points exactly on grown faces and on whole multiples of the boxes' grown
// width, huge and inverted boxes, boxes listed twice.
TEST(BeamSupports, SameAsEveryPointAgainstEveryBox) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kWidth = 1.5;  // the usual box
  const double grown = (kWidth + kTol) - (0 - kTol);
  const std::vector<double> odd{0.0,
                                -0.0,
                                kNaN,
                                -kNaN,
                                kInf,
                                -kInf,
                                1e300,
                                -1e300,
                                0x1p52 * grown,
                                std::nextafter(0x1p52 * grown, 0),
                                -0x1p52 * grown,
                                std::numeric_limits<double>::max(),
                                5e-324};
  std::mt19937_64 random(11);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int round = 0; round < 300; ++round) {
    // Column sites: a few plan positions repeated over storeys, as on real plans, spread over a
    // narrow or (for cells with few points each) a wide y range.
    const double y_span = round % 3 == 2 ? 5000 : 30;
    std::vector<Point> sites;
    for (std::size_t c = 1 + pick(12); c > 0; --c)
      sites.push_back({std::round(std::uniform_real_distribution<double>(-20, 20)(random) * 4) / 4,
                       std::uniform_real_distribution<double>(0, y_span)(random), 0});
    std::vector<Point> points;
    std::vector<Box> boxes;
    const auto coordinate = [&](double v, int axis) {
      switch (pick(16)) {
        case 0:
          return odd[pick(odd.size())];
        case 1:
          return std::round(v / grown) * grown;  // on a whole multiple of the width
        case 2:
          return std::nextafter(std::round(v / grown) * grown, pick(2) ? kInf : -kInf);
        case 3:
          return axis == 2 ? v : std::round(v);  // equal values across sites
        default:
          return v;
      }
    };
    for (std::size_t i = 40 + pick(400); i > 0; --i) {
      const Point& s = sites[pick(sites.size())];
      std::uniform_real_distribution<double> near(-2, 2);
      const double z = 3.0 * static_cast<double>(pick(6));
      points.push_back({coordinate(s[0] + near(random), 0), coordinate(s[1] + near(random), 1),
                        coordinate(z, 2)});
    }
    for (std::size_t j = 20 + pick(60); j > 0; --j) {
      const Point& s = sites[pick(sites.size())];
      const double x = s[0] - kWidth / 2, y = s[1] - kWidth / 2,
                   z = 3.0 * static_cast<double>(pick(6));
      Box b{x, y, z, x + kWidth, y + kWidth, z + 3};
      switch (pick(12)) {
        case 0:  // faces exactly one tolerance from a point
          if (!points.empty()) {
            const Point& p = points[pick(points.size())];
            b = {p[0] + kTol, p[1] - kWidth, p[2] + kTol, p[0] + kWidth, p[1] - kTol, p[2] + 3};
          }
          break;
        case 1:  // far wider than the usual box, or everything
          b = pick(2) ? Box{-30, -30, -1, 30, y_span + 30, 20}
                      : Box{-kInf, -kInf, -kInf, kInf, kInf, kInf};
          break;
        case 2:
          b[pick(6)] = odd[pick(odd.size())];
          break;
        case 3:  // inverted
          std::swap(b[0], b[3]);
          break;
        case 4:
          if (!boxes.empty()) b = boxes[pick(boxes.size())];
          break;
        default:
          break;
      }
      boxes.push_back(b);
    }
    ASSERT_EQ(supports(points, boxes), all_pairs(points, boxes)) << "round " << round;
  }
}

}  // namespace
