// Units and the tolerances every subsystem shares. Lengths are feet, angles radians; tolerances
// chosen in millimetres are stored as feet.
#pragma once

namespace velmo::geometry {

// One millimetre in feet (1 / 304.8).
inline constexpr double MM_IN_FEET = 0.0032808398950131233;

// 3 mm in feet: drawn end points closer than this are one point.
inline constexpr double POINT_TOL = 0.00984251968503937;

// 1 mm² in square feet.
inline constexpr double SQ_MM_IN_SQ_FEET = 1.0763910416709721e-05;

inline constexpr double PI = 3.141592653589793;
inline constexpr double TWO_PI = 6.283185307179586;

// 180 / pi.
inline constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

}  // namespace velmo::geometry
