/*
 * Checks which columns velmo_column_duplicates flags as standing on an axis: near enough to it in
 * plan and sharing enough of its height. Fixed cases pin both limits with a value exactly on the
 * limit and the next double beyond. A random test then compares the flags with those of
 * plain_duplicates, a direct scan kept here as the reference, so a change of the rule has to reach
 * both the library and that scan.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "velmo_core.h"

namespace {

using Column = std::array<double, 4>;  // x, y, z_bottom, z_top
using Axis = std::array<double, 6>;    // x0, y0, z0, x1, y1, z1
// 15 mm in feet, 0.015 / 0.3048, written out in full because the cases step to the very next
// double.
constexpr double kMatch = 0.049212598425196846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<std::uint8_t> duplicates(const std::vector<Column>& columns,
                                     const std::vector<Axis>& axes) {
  // 7 is neither of the two flag values, so an entry the call leaves unwritten shows up in the
  // comparison.
  std::vector<std::uint8_t> flags(columns.size(), 7);
  // The arrays go over as flat doubles, 4 to a column and 6 to an axis. An empty vector has no
  // element 0 to take an address from, hence the null pointers.
  velmo_column_duplicates(columns.empty() ? nullptr : columns[0].data(), columns.size(),
                          axes.empty() ? nullptr : axes[0].data(), axes.size(), flags.data());
  return flags;
}

TEST(ColumnDuplicates, FlagsEachColumn) {
  const Axis vertical{0, 0, 0, 0, 0, 10};
  // Rises 1 ft per foot along x: at height h it stands over (h, 0).
  const Axis leaning{0, 0, 0, 10, 0, 10};
  struct Case {
    std::string name;
    Column column;
    Axis axis;
    std::uint8_t expected;
  };
  // Only the stretch of a leaning axis within the column's heights counts. For a column from 5 to
  // 10 that is x from 5 to 10, so x = 7 matches, while x = 2 is measured from (5, 0), 3 ft away.
  // In the 1e-7 cases the shared range starts at 0, which keeps the subtraction exact. An axis
  // given top end first has an empty height range, 10 to 0, and matches nothing.
  const std::vector<Case> cases{
      {"vertical, exactly 15 mm off, 1 ft in common", {kMatch, 0, 9, 12}, vertical, 1},
      {"the next double beyond 15 mm", {std::nextafter(kMatch, 1.0), 0, 9, 12}, vertical, 0},
      {"exactly 1e-7 ft in common", {0, 0, -5, 1e-7}, vertical, 0},
      {"the next double over 1e-7 ft", {0, 0, -5, std::nextafter(1e-7, 1.0)}, vertical, 1},
      {"storeys that only touch", {0, 0, 10, 20}, vertical, 0},
      {"leaning, over the part in the column's range", {7, 0, 5, 10}, leaning, 1},
      {"leaning, over a part below the column's range", {2, 0, 5, 10}, leaning, 0},
      {"leaning, just beyond its clamped top", {10.04, 0, 5, 12}, leaning, 1},
      {"leaning, sideways of its middle", {5, 0.04, 0, 10}, leaning, 1},
      {"top end first", {0, 0, 0, 10}, {0, 0, 10, 0, 0, 0}, 0},
      {"a NaN column height is passed over", {0, 0, kNaN, kNaN}, vertical, 1},
      {"a NaN plan coordinate", {kNaN, 0, 0, 10}, vertical, 0},
      // No ordered range along the axis: its whole length counts, and no more.
      {"NaN axis base height, over the axis", {5, 0, 0, 10}, {0, 0, kNaN, 10, 0, 10}, 1},
      {"NaN axis base height, beyond its top end", {12, 0, 0, 10}, {0, 0, kNaN, 10, 0, 10}, 0},
      {"infinite axis heights, over the axis", {3, 0, 0, 10}, {0, 0, -kInf, 10, 0, kInf}, 1},
      {"infinite axis heights, before its base", {-1, 0, 0, 10}, {0, 0, -kInf, 10, 0, kInf}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(duplicates({c.column}, {c.axis}), std::vector<std::uint8_t>{c.expected}) << c.name;
}

TEST(ColumnDuplicates, AnyAxisWillDo) {
  // The first column matches the second axis and the second column the first, so a search that
  // stopped at the first axis would fail here.
  const std::vector<Axis> axes{{50, 50, 0, 50, 50, 10}, {0, 0, 0, 0, 0, 10}};
  EXPECT_EQ(duplicates({{0, 0, 0, 10}, {50, 50, 2, 3}, {25, 25, 0, 10}}, axes),
            (std::vector<std::uint8_t>{1, 1, 0}));
}

TEST(ColumnDuplicates, CountsLeaveTheBufferAloneOrZeroIt) {
  const std::vector<Column> columns{{0, 0, 0, 10}, {1, 1, 0, 10}};
  EXPECT_EQ(duplicates(columns, {}), (std::vector<std::uint8_t>{0, 0}));
  std::uint8_t flag = 7;
  const Axis axis{0, 0, 0, 0, 0, 10};
  // With no columns the flag has to keep its 7, and the call with nothing but null pointers has to
  // return without touching them.
  velmo_column_duplicates(nullptr, 0, axis.data(), 1, &flag);
  velmo_column_duplicates(nullptr, 0, nullptr, 0, nullptr);
  EXPECT_EQ(flag, 7);
}


// The axis test done plainly: one column against every axis in order.
std::vector<std::uint8_t> plain_duplicates(const std::vector<Column>& columns,
                                           const std::vector<Axis>& axes) {
  std::vector<std::uint8_t> flags;
  for (const Column& c : columns) {
    std::uint8_t flag = 0;
    for (const Axis& a : axes) {
      // fmax and fmin return the other operand when one is NaN, so an unknown height sets no
      // limit: a column from 0 to 10 against an axis from NaN to 10 shares 0 to 10.
      const double lo = std::fmax(c[2], a[2]), hi = std::fmin(c[3], a[5]);
      if (hi - lo <= 1e-7) continue;
      const double dx = a[3] - a[0], dy = a[4] - a[1], s = dx * dx + dy * dy;
      // A vertical axis has no length in plan; u stays 0 and the distance is taken from its base
      // point.
      double u = 0;
      if (s != 0) {
        double tlo = (lo - a[2]) / (a[5] - a[2]), thi = (hi - a[2]) / (a[5] - a[2]);
        // The negated test also catches NaN, which infinite or NaN axis heights produce, and falls
        // back to the whole axis.
        if (!(tlo <= thi)) tlo = 0, thi = 1;
        u = ((c[0] - a[0]) * dx + (c[1] - a[1]) * dy) / s;
        // A NaN u fails both comparisons and stays NaN, so the distance test below fails as well
        // and the axis does not match.
        u = u < tlo ? tlo : u > thi ? thi : u;
      }
      if (std::hypot((c[0] - a[0]) - dx * u, (c[1] - a[1]) - dy * u) <= kMatch) {
        flag = 1;
        break;
      }
    }
    flags.push_back(flag);
  }
  return flags;
}

// The cell index must find every axis the plain scan finds: columns at exactly 15 mm from axes
// and the next double beyond, on cell boundaries (multiples of 45 mm), leaning and long axes,
// huge, infinite and NaN coordinates and heights.
TEST(ColumnDuplicates, IndexAgreesWithThePlainScan) {
  std::mt19937_64 random(23);
  const double cell = 3 * kMatch;
  const double specials[] = {kNaN, kInf, -kInf, 2e12, -3e15};
  const auto coordinate = [&]() {
    switch (random() % 8) {
      case 0:
        return specials[random() % 5];
      case 1:
        return cell * static_cast<double>(random() % 40);  // a cell boundary
      default:
        // The coarse grid, 0 to 5.75 in quarter feet, makes many axes and columns meet.
        return 0.25 * static_cast<double>(random() % 24);
    }
  };
  for (int round = 0; round < 20; ++round) {
    std::vector<Axis> axes;
    std::vector<Column> columns;
    for (int k = 0; k < 60; ++k) {
      const double x = coordinate(), y = coordinate(), z = 2.0 * (random() % 3);
      const double lean = random() % 3 == 0 ? 0.3 * static_cast<double>(random() % 5) : 0;
      const double far = random() % 10 == 0 ? 40 : 0;  // more cells than are filed
      axes.push_back({x, y, random() % 12 == 0 ? kNaN : z, x + lean + far, y - lean,
                      random() % 12 == 0 ? kInf : z + 3});
      // Columns about the axes' points: exactly 15 mm off, the next double beyond, or nearer.
      const double offsets[] = {kMatch, std::nextafter(kMatch, 1.0), -kMatch, 0.5 * kMatch,
                                0.1 * far};
      const double off = offsets[random() % 5];
      // t picks the base, middle or top of the axis in plan. The column covers z + 0.5 to z + 2.5
      // of an axis from z to z + 3, so on a leaning axis both ends lie outside the shared heights
      // and the clamping comes into play.
      const double t = 0.5 * static_cast<double>(random() % 3);
      columns.push_back({x + (lean + far) * t + (random() % 2 ? off : 0),
                         y - lean * t + (random() % 2 ? off : 0), z + 0.5, z + 2.5});
      if (random() % 4 == 0) columns.push_back({coordinate(), coordinate(), kNaN, z + 1});
    }
    std::shuffle(columns.begin(), columns.end(), random);
    const std::vector<std::uint8_t> expected = plain_duplicates(columns, axes);
    ASSERT_EQ(duplicates(columns, axes), expected) << round;
    // Two results full of zeros would agree as well, so a round has to contain more than five
    // duplicates to count.
    ASSERT_GT(std::count(expected.begin(), expected.end(), 1), 5) << round;
  }
}

}  // namespace
