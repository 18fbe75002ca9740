/*
 * Checks velmo_beam_duplicates, which flags a candidate beam 1 when some existing beam has both
 * ends within the tolerance in plan, in either direction, and its elevation within it too, else 0.
 * Most checks go through one helper that passes vectors as flat runs of doubles and returns the
 * flags; the buffer test also calls the export directly, for null pointers and extreme counts.
 * Hand-picked cases pin the inclusive edge of the tolerance, cell borders and huge values, then a
 * seeded random test compares the result with a brute-force scan.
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

using Beam = std::array<double, 5>;  // x0, y0, x1, y1, z
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<std::uint8_t> duplicates(const std::vector<Beam>& candidates,
                                     const std::vector<Beam>& existing, double tolerance) {
  // 7 is neither answer, so a flag the call fails to write shows up in the comparison.
  std::vector<std::uint8_t> flags(candidates.size(), 7);
  // An empty vector has no element 0 to take an address from, hence the null pointers.
  velmo_beam_duplicates(candidates.empty() ? nullptr : candidates[0].data(), candidates.size(),
                        existing.empty() ? nullptr : existing[0].data(), existing.size(), tolerance,
                        flags.data());
  return flags;
}

// v + 1 only gives the direction; v must be small enough that v + 1 does not round back to v.
double beyond(double v) { return std::nextafter(v, v + 1); }

TEST(BeamDuplicates, FlagsEachCandidate) {
  const Beam e{10, 0, 20, 0, 3};
  struct Case {
    std::string name;
    Beam candidate;
    double tolerance;
    std::uint8_t expected;
  };
  // 0.5 and the coordinates offset by it are exact in binary, so "exactly the tolerance off"
  // really tests equality: 10.5 - 10 is 0.5 and still matches.
  const std::vector<Case> cases{
      {"identical", e, 0.5, 1},
      {"reversed", {20, 0, 10, 0, 3}, 0.5, 1},
      {"both ends exactly the tolerance off in plan", {10.5, 0, 20, -0.5, 3}, 0.5, 1},
      {"one end the next double beyond it", {beyond(10.5), 0, 20, 0, 3}, 0.5, 0},
      {"reversed and the tolerance off", {20, 0.5, 9.5, 0, 3}, 0.5, 1},
      {"elevation exactly the tolerance off", {10, 0, 20, 0, 3.5}, 0.5, 1},
      {"elevation the next double beyond it", {10, 0, 20, 0, beyond(3.5)}, 0.5, 0},
      {"one end matches, the other is far off", {10, 0, 30, 0, 3}, 0.5, 0},
      {"zero length, on one end", {10, 0, 10, 0, 3}, 0.5, 0},
      {"tolerance 0, exact", e, 0, 1},
      {"tolerance 0, a hair off", {10, 0, 20, 1e-12, 3}, 0, 0},
      {"negative tolerance", e, -1, 0},
      {"NaN tolerance", e, kNaN, 0},
      {"NaN coordinate", {10, kNaN, 20, 0, 3}, 0.5, 0},
      {"NaN elevation", {10, 0, 20, 0, kNaN}, 0.5, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(duplicates({c.candidate}, {e}, c.tolerance), std::vector<std::uint8_t>{c.expected})
        << c.name;
}

TEST(BeamDuplicates, FindsBeamsAcrossCellBoundaries) {
  // 2.5 is the boundary of cells 9 and 10 at tolerance 0.25, on every axis.
  const double below = std::nextafter(2.5, 0.0), above = beyond(2.5);
  // The second candidate matches the second beam only when reversed, with x and z crossing the
  // boundary. The third is 0.3 short of 2.5, so being in a nearby cell must not be enough.
  const std::vector<Beam> existing{{below, below, 40, 40, below}, {above, 40, 40, above, above}};
  EXPECT_EQ(
      duplicates(
          {{above, above, 40, 40, above}, {40, above, below, 40, below}, {2.2, 2.2, 40, 40, 2.2}},
          existing, 0.25),
      (std::vector<std::uint8_t>{1, 1, 0}));
}

// The second candidate lies 2e300 away from the existing beam, so only a distance check can keep
// its flag at 0.
TEST(BeamDuplicates, SaturatedCellsStillCompareDistances) {
  // Keys saturate at either limit, which are neighbours under wrap-around.
  EXPECT_EQ(duplicates({{1e300, 0, 1e300, 1, 0}, {-1e300, 0, -1e300, 1, 0}},
                       {{1e300, 0, 1e300, 1, 0}}, 1e-3),
            (std::vector<std::uint8_t>{1, 0}));
}

TEST(BeamDuplicates, CountsLeaveTheBufferAloneOrZeroIt) {
  const std::vector<Beam> some{{0, 0, 1, 0, 0}, {5, 5, 6, 5, 0}};
  EXPECT_EQ(duplicates(some, {}, 0.5), (std::vector<std::uint8_t>{0, 0}));
  std::uint8_t flag = 7;
  velmo_beam_duplicates(nullptr, 0, some[0].data(), some.size(), 0.5, &flag);
  velmo_beam_duplicates(nullptr, 0, nullptr, 0, 0.5, nullptr);
  EXPECT_EQ(flag, 7);
  // Room for the flags of SIZE_MAX candidates cannot be had: nothing is read or written.
  velmo_beam_duplicates(some[0].data(), SIZE_MAX, some[0].data(), 1, 0.5, &flag);
  EXPECT_EQ(flag, 7);
}

// Existing beams on a coarse grid, candidates copied from them with each value nudged by up to
// a little more than the tolerance (or drawn afresh), so that many lie at or near it, across
// cell boundaries: the hash must agree with a scan of every pair.
TEST(BeamDuplicates, AgreesWithAScanOfEveryPair) {
  constexpr double tol = 0.125;
  std::mt19937_64 random(11);
  // Grid values are exact multiples of 0.25, twice the tolerance, so before nudging two
  // coordinates are either equal or clearly apart.
  const auto coordinate = [&] { return 0.25 * static_cast<double>(random() % 40); };
  const auto nudged = [&](double v) {
    const double nudges[] = {0, tol, -tol, 0.5 * tol, std::nextafter(tol, 1.0), -1.01 * tol};
    return v + nudges[random() % 6];
  };
  std::vector<Beam> existing(400), candidates(400);
  for (Beam& b : existing)
    b = {coordinate(), coordinate(), coordinate(), coordinate(),
         0.25 * static_cast<double>(random() % 3)};
  for (Beam& c : candidates) {
    const Beam& e = existing[random() % existing.size()];
    c = random() % 2 ? Beam{e[2], e[3], e[0], e[1], e[4]} : e;
    for (double& v : c) {
      // Of eight draws, four keep the value, three nudge it and one replaces it.
      const auto r = random() % 8;
      v = r < 4 ? v : r < 7 ? nudged(v) : coordinate();
    }
  }
  const auto near = [&](double ax, double ay, double bx, double by) {
    return std::hypot(ax - bx, ay - by) <= tol;
  };
  std::vector<std::uint8_t> expected;
  // The source beam alone cannot decide the answer: a changed candidate may match another existing
  // beam.
  for (const Beam& c : candidates) {
    bool found = false;
    for (const Beam& e : existing)
      found = found || (std::fabs(c[4] - e[4]) <= tol &&
                        ((near(c[0], c[1], e[0], e[1]) && near(c[2], c[3], e[2], e[3])) ||
                         (near(c[0], c[1], e[2], e[3]) && near(c[2], c[3], e[0], e[1]))));
    expected.push_back(found ? 1 : 0);
  }
  EXPECT_EQ(duplicates(candidates, existing, tol), expected);
  // Guards the data itself: with 400 candidates, both answers must occur more than 40 times, or
  // agreement would prove little.
  EXPECT_GT(std::count(expected.begin(), expected.end(), 1), 40);
  EXPECT_LT(std::count(expected.begin(), expected.end(), 1), 360);
}

}  // namespace
