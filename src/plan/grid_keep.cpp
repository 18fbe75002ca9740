// Grid keep: a candidate grid segment is dropped when an existing grid, or a candidate kept
// before it, lies on the same infinite line within an angle and a distance tolerance.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/failure.h"
#include "velmo_core.h"

namespace velmo::plan {
namespace {

// A segment's ends and its unit direction. A zero-length segment has a NaN direction, which
// fails every test: it is always kept and never drops another.
struct KeptLine {
  double ax, ay, bx, by;
  double vx, vy;
};

KeptLine kept_line(const double* records, std::size_t i) {
  const double* r = records + 4 * i;
  const double dx = r[2] - r[0];
  const double dy = r[3] - r[1];
  const double length = std::hypot(dx, dy);
  return {r[0], r[1], r[2], r[3], dx / length, dy / length};
}

// Parallel or antiparallel within the sine tolerance, and both ends of the kept segment within
// the distance tolerance of the candidate's infinite line; where along it they lie plays no part.
bool same_line(const KeptLine& kept, const KeptLine& c, double distance_tol, double sine_tol) {
  return std::fabs(c.vx * kept.vy - c.vy * kept.vx) <= sine_tol &&
         std::fabs(c.vx * (kept.ay - c.ay) - c.vy * (kept.ax - c.ax)) <= distance_tol &&
         std::fabs(c.vx * (kept.by - c.ay) - c.vy * (kept.bx - c.ax)) <= distance_tol;
}

void keep_grid_segments(const double* segments, std::size_t n, const double* existing,
                        std::size_t m, double distance_tol, double sine_tol, std::uint8_t* flags) {
  check(n <= std::numeric_limits<std::size_t>::max() - m, "too many grid segments");
  // All the room first: a failed allocation then comes before any flag is written.
  std::vector<KeptLine> kept;
  kept.reserve(m + n);
  for (std::size_t j = 0; j < m; ++j) kept.push_back(kept_line(existing, j));
  for (std::size_t i = 0; i < n; ++i) {
    const KeptLine c = kept_line(segments, i);
    bool dropped = false;
    for (const KeptLine& k : kept)
      if (same_line(k, c, distance_tol, sine_tol)) {
        dropped = true;
        break;
      }
    flags[i] = dropped ? 0 : 1;
    if (!dropped) kept.push_back(c);
  }
}

}  // namespace
}  // namespace velmo::plan

extern "C" void velmo_grid_keep(const double* segments, std::size_t n, const double* existing,
                                std::size_t m, double distance_tol, double sine_tol,
                                std::uint8_t* flags) {
  if (segments == nullptr || n == 0 || flags == nullptr || (m > 0 && existing == nullptr)) return;
  velmo::run_guarded(false, [&] {
    velmo::plan::keep_grid_segments(segments, n, existing, m, distance_tol, sine_tol, flags);
    return true;
  });
}
