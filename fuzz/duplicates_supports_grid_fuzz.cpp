// Feeds velmo_beam_duplicates, velmo_beam_supports, velmo_column_duplicates and velmo_grid_keep
// (the first byte chooses) small inputs built from the fuzzer's bytes: values on a coarse grid,
// nudged by about the tolerances, mixed with raw doubles (NaN, infinities, huge values). Checks
// every flag and pair against a plain evaluation of the rules, one record pair at a time, and
// that nothing is written past the results.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "raw_array_fuzzing.h"
#include "velmo_core.h"

namespace {

// The bounds match the inclusive 3 mm and 15 mm limits the exports are documented to use, to the
// last digit, because the nudged inputs land exactly on a limit or one representable step beside
// it.
constexpr double kPointTol = 0.00984251968503937;
constexpr double kColumnMatch = 0.049212598425196846;
// Neither 0 nor 1, so a flag byte the export failed to write shows up as well as one written past
// the end.
constexpr std::uint8_t kGuard = 0xa5;

using velmo::fuzz::Bytes;

// Quarter feet, now and then nudged by a multiple of `step` or replaced by a raw double.
double value(Bytes& in, double step) {
  // One byte sets the value: with b = 0x65 the low five bits give 1.25, bit 0x20 takes a further
  // byte (3 adds one step), and bit 0x40 with 0x80 clear moves the sum one double down.
  const std::uint8_t b = in.byte();
  if (b >= 0xf8) return in.raw();
  double v = static_cast<double>(b & 0x1f) * 0.25;
  if (b & 0x20) v += static_cast<double>(static_cast<int>(in.byte() % 5) - 2) * step;
  if (b & 0x40) v = std::nextafter(v, b & 0x80 ? 1e9 : -1e9);
  return v;
}

std::vector<double> values(Bytes& in, std::size_t count, double step) {
  std::vector<double> v(count);
  for (double& x : v) x = value(in, step);
  return v;
}

// An empty vector's data() need not be null, so this makes sure that zero counts are tried with a
// null array.
const double* data_or_null(const std::vector<double>& v) { return v.empty() ? nullptr : v.data(); }

// `got` must be at least as long as `expected`; whatever lies beyond must still hold the guard.
void check_flags(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& expected) {
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (got[i] != expected[i]) std::abort();
  for (std::size_t i = expected.size(); i < got.size(); ++i)
    if (got[i] != kGuard) std::abort();
}

bool near(double ax, double ay, double bx, double by, double tol) {
  return std::hypot(ax - bx, ay - by) <= tol;
}

// The cell index of v for cell size s, saturated, NaN giving 0.
std::int64_t cell(double v, double s) {
  const double q = std::floor(v / s);
  if (std::isnan(q)) return 0;
  // Converting a double outside the 64-bit range is undefined, so both ends saturate first. A zero
  // cell size comes here too: 1 / 0 is infinite and gives INT64_MAX, while 0 / 0 is NaN and gives
  // 0.
  if (q >= 0x1p63) return INT64_MAX;
  if (q < -0x1p63) return INT64_MIN;
  return static_cast<std::int64_t>(q);
}

// Whether the end (x, y, z) is filed in one of the 27 cells around the candidate's first end: a
// pair that rounds to within the tolerance can straddle two cells, and the search never sees it.
bool filed_near(const double* c, double x, double y, double z, double s) {
  const auto close = [&](double a, double b) {
    // Unsigned subtraction wraps instead of overflowing, so a difference of -1 reads as
    // UINT64_MAX. Saturated cells at opposite ends also count as neighbours, which leaves the
    // decision to the caller's distance test.
    const std::uint64_t d =
        static_cast<std::uint64_t>(cell(a, s)) - static_cast<std::uint64_t>(cell(b, s));
    return d == 0 || d == 1 || d == UINT64_MAX;
  };
  return close(c[0], x) && close(c[1], y) && close(c[4], z);
}

void beam_duplicates(Bytes& in) {
  const double tol = in.byte() & 1 ? in.raw() : 0.125 * (in.byte() % 4);
  const std::size_t n = in.byte() % 12, m = in.byte() % 12;
  const std::vector<double> c = values(in, 5 * n, tol), e = values(in, 5 * m, tol);
  std::vector<std::uint8_t> flags(n + 1, kGuard), expected(n);
  velmo_beam_duplicates(data_or_null(c), n, data_or_null(e), m, tol, flags.data());
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < m; ++j) {
      const double* a = &c[5 * i];
      const double* b = &e[5 * j];
      // In either direction one end of the existing beam must meet the candidate's first end, so
      // looking around that end alone covers both orders.
      const bool found =
          filed_near(a, b[0], b[1], b[4], tol) || filed_near(a, b[2], b[3], b[4], tol);
      if (found && std::fabs(a[4] - b[4]) <= tol &&
          ((near(a[0], a[1], b[0], b[1], tol) && near(a[2], a[3], b[2], b[3], tol)) ||
           (near(a[0], a[1], b[2], b[3], tol) && near(a[2], a[3], b[0], b[1], tol))))
        expected[i] = 1;
    }
  check_flags(flags, expected);
}

void beam_supports(Bytes& in) {
  const std::size_t n = in.byte() % 12, m = in.byte() % 8;
  const std::vector<double> p = values(in, 3 * n, kPointTol), b = values(in, 6 * m, kPointTol);
  std::vector<std::uint64_t> expected;
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  // Ascending x in the total order, equal x in point order.
  const auto key = [&](std::size_t i) {
    // For negative values the xor flips every bit but the sign, so larger magnitudes sort lower:
    // -0.0 becomes -1 and +0.0 stays 0. Integer keys also give NaN a fixed place, where comparing
    // doubles with < would break the ordering stable_sort requires.
    const auto bits = std::bit_cast<std::int64_t>(p[3 * i]);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return key(x) < key(y); });
  for (std::size_t j = 0; j < m; ++j)
    for (std::size_t i : order) {
      bool inside = true;
      // The tolerance is added to the box, not the point, since moving it across the comparison
      // could round differently at the limit.
      for (int a = 0; a < 3; ++a)
        inside = inside && b[6 * j + a] - kPointTol <= p[3 * i + a] &&
                 p[3 * i + a] <= b[6 * j + 3 + a] + kPointTol;
      if (inside) expected.insert(expected.end(), {i, j});
    }
  const std::size_t count = expected.size() / 2;
  if (velmo_beam_supports(data_or_null(p), n, data_or_null(b), m, nullptr, 0) != count)
    std::abort();
  std::vector<std::uint64_t> pairs(2 * count + 2, kGuard);
  // A capacity one pair short must still return the full count and write nothing. The count > 0
  // test keeps count - 1 from wrapping to a huge capacity.
  if (count > 0 &&
      velmo_beam_supports(data_or_null(p), n, data_or_null(b), m, pairs.data(), count - 1) != count)
    std::abort();
  for (std::uint64_t v : pairs)
    if (v != kGuard) std::abort();
  // Room for one spare pair: the untouched buffer from the short call now fills with the expected
  // pairs, and the last two words must keep the guard.
  if (velmo_beam_supports(data_or_null(p), n, data_or_null(b), m, pairs.data(), count + 1) != count)
    std::abort();
  for (std::size_t k = 0; k < pairs.size(); ++k)
    if (pairs[k] != (k < expected.size() ? expected[k] : kGuard)) std::abort();
}

void column_duplicates(Bytes& in) {
  const std::size_t n = in.byte() % 12, m = in.byte() % 12;
  const std::vector<double> c = values(in, 4 * n, kColumnMatch),
                            a = values(in, 6 * m, kColumnMatch);
  std::vector<std::uint8_t> flags(n + 1, kGuard), expected(n);
  velmo_column_duplicates(data_or_null(c), n, data_or_null(a), m, flags.data());
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < m; ++j) {
      const double x = c[4 * i], y = c[4 * i + 1];
      const double* ax = &a[6 * j];
      // fmax and fmin pass over a NaN when the other height is a number. If a NaN or infinite
      // difference remains unordered, the next test is false and the axis is still considered.
      const double lo = std::fmax(c[4 * i + 2], ax[2]), hi = std::fmin(c[4 * i + 3], ax[5]);
      if (hi - lo <= 1e-7) continue;
      const double dx = ax[3] - ax[0], dy = ax[4] - ax[1], s = dx * dx + dy * dy;
      double u = 0;
      if (s != 0) {
        // Turns the shared heights into fractions of the axis: an axis from 0 to 4 and a column
        // from 1 to 3 give 0.25 and 0.75, and the nearest point is clamped between them.
        double tlo = (lo - ax[2]) / (ax[5] - ax[2]), thi = (hi - ax[2]) / (ax[5] - ax[2]);
        if (!(tlo <= thi)) tlo = 0, thi = 1;  // the whole axis when the range is unordered
        u = ((x - ax[0]) * dx + (y - ax[1]) * dy) / s;
        u = u < tlo ? tlo : u > thi ? thi : u;
      }
      if (std::hypot((x - ax[0]) - dx * u, (y - ax[1]) - dy * u) <= kColumnMatch) expected[i] = 1;
    }
  check_flags(flags, expected);
}

void grid_keep(Bytes& in) {
  const double dist = in.byte() & 1 ? in.raw() : 0.05 * (in.byte() % 4);
  const double sine = in.byte() & 1 ? in.raw() : 0.01 * (in.byte() % 4);
  const std::size_t n = in.byte() % 12, m = in.byte() % 12;
  const std::vector<double> s = values(in, 4 * n, dist), e = values(in, 4 * m, dist);
  std::vector<std::uint8_t> flags(n + 1, kGuard), expected(n);
  velmo_grid_keep(data_or_null(s), n, data_or_null(e), m, dist, sine, flags.data());
  if (n == 0) return check_flags(flags, {});
  // Holds pointers into `e` and `s`, so neither vector may be resized while the loop runs.
  std::vector<const double*> kept;
  for (std::size_t j = 0; j < m; ++j) kept.push_back(&e[4 * j]);
  const auto direction = [](const double* r, double& ux, double& uy) {
    // A zero-length segment divides 0 by 0, and its NaN direction fails the comparisons below, so
    // it is kept and drops nothing.
    const double h = std::hypot(r[2] - r[0], r[3] - r[1]);
    ux = (r[2] - r[0]) / h;
    uy = (r[3] - r[1]) / h;
  };
  for (std::size_t i = 0; i < n; ++i) {
    const double* c = &s[4 * i];
    double ux, uy, vx, vy;
    direction(c, ux, uy);
    expected[i] = 1;
    for (const double* k : kept) {
      direction(k, vx, vy);
      // Distances are measured from the candidate's infinite line: (0,0)-(4,0) is dropped by
      // (10,0.05)-(12,0.05) at a distance limit of 0.05, although the two never overlap.
      if (std::fabs(ux * vy - uy * vx) <= sine &&
          std::fabs(ux * (k[1] - c[1]) - uy * (k[0] - c[0])) <= dist &&
          std::fabs(ux * (k[3] - c[1]) - uy * (k[2] - c[0])) <= dist) {
        expected[i] = 0;
        break;
      }
    }
    // A kept candidate can drop later ones, so the result depends on input order.
    if (expected[i]) kept.push_back(c);
  }
  check_flags(flags, expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  // Empty input reads as zeros and so reaches the first case with both counts 0 and null arrays.
  switch (in.byte() % 4) {
    case 0:
      beam_duplicates(in);
      break;
    case 1:
      beam_supports(in);
      break;
    case 2:
      column_duplicates(in);
      break;
    default:
      grid_keep(in);
      break;
  }
  return 0;
}
