#include "plan/polylines.h"

#include <cstddef>

namespace velmo::plan {

using geometry::Point3;
using geometry::coincide;

void dedup_close_points(std::vector<Point3>& points) {
  if (points.size() < 2) return;
  std::size_t kept = 1;
  for (std::size_t i = 1; i < points.size(); ++i)
    if (!coincide(points[i], points[kept - 1])) points[kept++] = points[i];
  points.resize(kept);
}

void collapse_repeated_loop(std::vector<Point3>& points) {
  const std::size_t n = points.size();
  if (n < 3) return;
  // Point 1 never counts as a return: a loop needs at least two points per pass.
  std::size_t period = 0;
  for (std::size_t i = 2; i < n && period == 0; ++i)
    if (coincide(points[i], points[0])) period = i;
  // Only the first return is tried.
  if (period == 0 || n % period != 0) return;
  for (std::size_t k = period; k < n; ++k)
    if (!coincide(points[k], points[k % period])) return;
  points.resize(period);
}

}  // namespace velmo::plan
