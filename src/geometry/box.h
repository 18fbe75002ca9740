// Axis-aligned boxes as the viewers draw them: the corner order, the twelve triangles over the
// corners, and the NaN-skipping extent that centres a set of boxes or points.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "geometry/space.h"

namespace velmo::geometry {

// Corner indices of a box's 12 triangles, wound outward over the corners of `box_corners`.
inline constexpr std::array<std::uint32_t, 36> BOX_TRIANGLES = {
    0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
    1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};

// 0 (lo x, lo y, lo z), 1 (hi x, lo y, lo z), 2 (hi x, hi y, lo z), 3 (lo x, hi y, lo z), then
// the same four at hi z. `P` is any point of three members x, y, z.
template <class P>
constexpr std::array<P, 8> box_corners(const P& lo, const P& hi) {
  return {{{lo.x, lo.y, lo.z},
           {hi.x, lo.y, lo.z},
           {hi.x, hi.y, lo.z},
           {lo.x, hi.y, lo.z},
           {lo.x, lo.y, hi.z},
           {hi.x, lo.y, hi.z},
           {hi.x, hi.y, hi.z},
           {lo.x, hi.y, hi.z}}};
}

// The greater of a and b, a NaN giving way to the other operand (as fmax, but inlined: it sits
// in loops over millions of boxes).
template <class T>
constexpr T greater_of(T a, T b) {
  return b > a || a != a ? b : a;
}

// The least and greatest coordinate on each axis of what was taken in; a NaN coordinate leaves
// its axis as it was, so one bad value cannot spoil the centre of everything else.
struct Extent {
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  Point3 lo{kInf, kInf, kInf};
  Point3 hi{-kInf, -kInf, -kInf};

  void take_low(double x, double y, double z) {
    if (x < lo.x) lo.x = x;
    if (y < lo.y) lo.y = y;
    if (z < lo.z) lo.z = z;
  }
  void take_high(double x, double y, double z) {
    if (x > hi.x) hi.x = x;
    if (y > hi.y) hi.y = y;
    if (z > hi.z) hi.z = z;
  }
  void take(const Point3& p) {
    take_low(p.x, p.y, p.z);
    take_high(p.x, p.y, p.z);
  }
  // An axis that took no number stays infinite here, and its centre coordinate is NaN or
  // infinite: callers let that propagate rather than guess.
  Point3 centre() const { return {(hi.x + lo.x) * 0.5, (hi.y + lo.y) * 0.5, (hi.z + lo.z) * 0.5}; }
};

}  // namespace velmo::geometry
