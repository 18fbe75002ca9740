// The powers of ten that a double holds exactly, shared by number reading and writing: one
// correctly rounded multiplication or division by one of them is exact arithmetic on decimals.
#pragma once

namespace velmo::json {

// 10^0 .. 10^22; 10^22 is the largest that a double holds exactly.
inline constexpr double EXACT_POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace velmo::json
