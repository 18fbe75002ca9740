// Duplicate flags of candidate beams: a candidate duplicates an existing beam at its elevation
// whose plan ends lie within the tolerance of the candidate's, in the same or the opposite
// direction.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "plan/spatial_hash.h"
#include "platform/failure.h"
#include "velmo_core.h"

namespace velmo::beam {
namespace {

using geometry::Point3;
using plan::CellKey;
using plan::SpatialHash;

// x0, y0, x1, y1, z as the host lays them out: two plan ends, unordered, and one elevation.
struct PlanBeam {
  double x0, y0, x1, y1, z;
};

PlanBeam plan_beam(const double* records, std::size_t i) {
  const double* r = records + 5 * i;
  return {r[0], r[1], r[2], r[3], r[4]};
}

// How many candidates ahead the cells are prefetched: enough to hide the memory latency of a
// hash over a million beams.
constexpr std::size_t kAhead = 8;

// The hash holds fewer than 2^32 entries, two per existing beam.
constexpr std::size_t kMaxExisting = 0x7fffffff;

bool within(double ax, double ay, double bx, double by, double tolerance) {
  return std::hypot(ax - bx, ay - by) <= tolerance;
}

bool bucket_has_duplicate_beam(const PlanBeam& c, const PlanBeam& e, double tolerance) {
  if (!(std::fabs(c.z - e.z) <= tolerance)) return false;
  return (within(c.x0, c.y0, e.x0, e.y0, tolerance) && within(c.x1, c.y1, e.x1, e.y1, tolerance)) ||
         (within(c.x0, c.y0, e.x1, e.y1, tolerance) && within(c.x1, c.y1, e.x0, e.y0, tolerance));
}

class DuplicateBeams {
 public:
  DuplicateBeams(const double* existing, std::size_t m, double tolerance)
      : existing_(existing), tolerance_(tolerance), hash_(cell_size(tolerance)) {
    check(m <= kMaxExisting, "too many existing beams");
    hash_.reserve(2 * m);
    for (std::size_t j = 0; j < m; ++j) {
      const PlanBeam e = plan_beam(existing, j);
      hash_.insert(hash_.key_of({e.x0, e.y0, e.z}), j);
      hash_.insert(hash_.key_of({e.x1, e.y1, e.z}), j);
    }
  }

  // Keys are made, and their cells prefetched, kAhead candidates before their turn.
  void scan_duplicate_beams(const double* candidates, std::size_t n, std::uint8_t* flags) const {
    std::array<CellKey, kAhead> ahead;
    const auto prepare = [&](std::size_t i) {
      const PlanBeam c = plan_beam(candidates, i);
      ahead[i % kAhead] = hash_.key_of({c.x0, c.y0, c.z});
      hash_.prefetch_near(ahead[i % kAhead]);
    };
    for (std::size_t i = 0; i < n && i < kAhead; ++i) prepare(i);
    for (std::size_t i = 0; i < n; ++i) {
      const CellKey key = ahead[i % kAhead];
      if (i + kAhead < n) prepare(i + kAhead);
      flags[i] = find_duplicate_beam_in_cells(key, plan_beam(candidates, i)) ? 1 : 0;
    }
  }

 private:
  // The tolerance, except 0: there every key saturates into a handful of cells and the search
  // turns quadratic, while exact duplicates share a cell of any size.
  static double cell_size(double tolerance) { return tolerance == 0 ? 1.0 : tolerance; }

  // Only the first end is looked up: a match puts it within the tolerance of an end of the
  // existing beam, which is filed in one of the 27 cells around it.
  bool find_duplicate_beam_in_cells(const CellKey& key, const PlanBeam& c) const {
    return hash_.visit_near(key, [&](std::uint64_t j) {
      return bucket_has_duplicate_beam(c, plan_beam(existing_, j), tolerance_);
    });
  }

  const double* existing_;
  double tolerance_;
  SpatialHash hash_;
};

// All n flags, computed before any is handed over.
std::vector<std::uint8_t> flag_duplicate_beams(const double* candidates, std::size_t n,
                                               const double* existing, std::size_t m,
                                               double tolerance) {
  std::vector<std::uint8_t> flags(n, 0);
  // A negative or NaN tolerance passes no test, so nothing needs filing.
  if (m == 0 || !(tolerance >= 0)) return flags;
  DuplicateBeams(existing, m, tolerance).scan_duplicate_beams(candidates, n, flags.data());
  return flags;
}

}  // namespace
}  // namespace velmo::beam

extern "C" void velmo_beam_duplicates(const double* candidates, std::size_t n,
                                      const double* existing, std::size_t m, double tolerance,
                                      std::uint8_t* flags) {
  if (n == 0) return;
  velmo::run_guarded(false, [&] {
    const auto computed = velmo::beam::flag_duplicate_beams(candidates, n, existing, m, tolerance);
    std::memcpy(flags, computed.data(), n);
    return true;
  });
}
