/*
 * Checks how velmo_grid_keep thins out grid segments: a candidate is dropped when it runs along
 * the line of an existing segment or of a candidate kept before it. The outcome therefore depends
 * on the order of the candidates. A table of cases goes through keep, which supplies the
 * tolerances and collects the flags, and a last test calls the function directly with null arrays
 * and extreme counts.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "velmo_core.h"

namespace {

using Segment = std::array<double, 4>;  // x0, y0, x1, y1

// The sine limits the angle between two segments, and distance how far one may lie off the line of
// the other.
struct Tolerances {
  double distance = 0.1;
  double sine = 0.01;
};

std::vector<std::uint8_t> keep(const std::vector<Segment>& segments,
                               const std::vector<Segment>& existing, Tolerances t = {}) {
  // The 7 marks entries that were not written. segments must not be empty, since its first element
  // is read below, whereas existing may be.
  std::vector<std::uint8_t> flags(segments.size(), 7);
  velmo_grid_keep(segments[0].data(), segments.size(),
                  existing.empty() ? nullptr : existing[0].data(), existing.size(), t.distance,
                  t.sine, flags.data());
  return flags;
}

TEST(GridKeep, KeepsOneSegmentPerLine) {
  const Segment along_x{0, 0, 100, 0};
  struct Case {
    std::string name;
    std::vector<Segment> segments;
    std::vector<Segment> existing;
    std::vector<std::uint8_t> expected;
    Tolerances tolerances{};
  };
  // In the case of three parallel candidates, 0.08 lies within 0.1 of the existing line and is
  // dropped. 0.16 is kept, because the dropped one no longer counts and the existing line is 0.16
  // away. 0.2 is then dropped for being 0.04 from the kept one.
  const std::vector<Case> cases{
      {"no existing: the first is kept, the same line either way dropped",
       {along_x, {20, 0, 50, 0}, {300, 0, 200, 0}},
       {},
       {1, 0, 0}},
      {"offset exactly the distance tolerance", {{0, 0.1, 100, 0.1}}, {along_x}, {0}},
      {"offset the next double beyond it",
       {{0, std::nextafter(0.1, 1.0), 100, std::nextafter(0.1, 1.0)}},
       {along_x},
       {1}},
      {"one end of the existing segment too far off", {{0, 0, 100, 0.15}}, {along_x}, {1}},
      // Both ends of the existing segment lie within 1 ft of the candidate's line, at a sine
      // of about 0.0995.
      {"crossing at a sine above the tolerance",
       {{0, 0, 10, 1}},
       {{0, 0, 10, 0}},
       {1},
       {.distance = 1, .sine = 0.05}},
      {"the same crossing within a larger sine tolerance",
       {{0, 0, 10, 1}},
       {{0, 0, 10, 0}},
       {0},
       {.distance = 1, .sine = 0.1}},
      {"a kept candidate drops later ones, a dropped one none",
       {{0, 0.08, 100, 0.08}, {0, 0.16, 100, 0.16}, {0, 0.2, 50, 0.2}},
       {along_x},
       {0, 1, 0}},
      {"zero length: always kept, drops nothing",
       {{5, 0, 5, 0}, {5, 0, 5, 0}, {0, 0, 1, 0}},
       {{3, 3, 3, 3}},
       {1, 1, 1}},
      {"an existing zero-length segment drops nothing", {along_x}, {{50, 0, 50, 0}}, {1}},
      {"NaN tolerances drop nothing",
       {along_x, along_x},
       {},
       {1, 1},
       {.distance = std::nan(""), .sine = std::nan("")}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keep(c.segments, c.existing, c.tolerances), c.expected) << c.name;
}

TEST(GridKeep, MissingArraysWriteNothing) {
  const Segment s{0, 0, 1, 0};
  std::uint8_t flag = 7;
  velmo_grid_keep(nullptr, 1, s.data(), 1, 0.1, 0.01, &flag);
  velmo_grid_keep(s.data(), 0, s.data(), 1, 0.1, 0.01, &flag);
  velmo_grid_keep(s.data(), 1, nullptr, 1, 0.1, 0.01, &flag);
  velmo_grid_keep(s.data(), 1, s.data(), 1, 0.1, 0.01, nullptr);
  // Counts no buffer can match: the null array, or the kept list, stops them first.
  velmo_grid_keep(s.data(), SIZE_MAX, nullptr, SIZE_MAX, 0.1, 0.01, &flag);
  velmo_grid_keep(s.data(), SIZE_MAX, s.data(), 1, 0.1, 0.01, &flag);
  velmo_grid_keep(s.data(), SIZE_MAX / 2, nullptr, 0, 0.1, 0.01, &flag);
  EXPECT_EQ(flag, 7);
  // The same buffer with valid arguments does get its 1, which shows that the 7 above survived
  // because those calls wrote nothing.
  velmo_grid_keep(s.data(), 1, nullptr, 0, 0.1, 0.01, &flag);
  EXPECT_EQ(flag, 1);
}

}  // namespace
