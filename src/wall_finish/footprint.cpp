#include "wall_finish/footprint.h"

#include <algorithm>
#include <cmath>

#include "geometry/total_order.h"
#include "text_export/frame.h"
#include "velmo_core.h"

namespace velmo::wall_finish {

using geometry::total_order_key;

namespace {

// A region edge in the frame of one path segment: along-offsets of its ends from the segment's
// start point, and their normal offsets, positive to the left.
struct BandEdge {
  double ta;
  double na;
  double tb;
  double nb;
};

// The larger and the smaller of two values, the other one when either is NaN (as fmax and fmin,
// which the compiler would leave as library calls in the hottest loop).
double max_of_numbers(double a, double b) { return a < b || std::isnan(a) ? b : a; }
double min_of_numbers(double a, double b) { return b < a || std::isnan(a) ? b : a; }

// Scratch lists of one path segment, kept across segments so that a long path allocates once.
struct SegmentScratch {
  std::vector<double> breakpoints;
  std::vector<BandEdge> band;
};

// Cuts one segment at every place where a region edge enters or leaves the band, and keeps the
// edges that reach over the segment's along range for the coverage walk. Every kept edge counts
// in that walk, however far beside the band it lies (the parity of the crossings on the left
// tells whether the centre line is inside the region), so no box around the band may filter them.
void cut_segment(const Point& start, double ux, double uy, double length, double hw,
                 const std::vector<RegionEdge>& edges, SegmentScratch& scratch) {
  std::vector<double>& breakpoints = scratch.breakpoints;
  breakpoints.assign({0.0, length});
  scratch.band.clear();
  const auto add_inside = [&](double t) {
    if (0 < t && t < length) breakpoints.push_back(t);
  };
  const double x0 = start.x, y0 = start.y;
  for (const RegionEdge& e : edges) {
    const double ax = e.a.x - x0, ay = e.a.y - y0;
    const double bx = e.b.x - x0, by = e.b.y - y0;
    const double ta = ux * ax + uy * ay, tb = ux * bx + uy * by;
    // With one operand NaN the other counts, so only a comparison that holds drops an edge.
    if (max_of_numbers(ta, tb) < 0 || min_of_numbers(ta, tb) > length) continue;
    const double na = ux * ay - uy * ax, nb = ux * by - uy * bx;
    scratch.band.push_back({ta, na, tb, nb});
    if (std::fabs(na) <= hw) add_inside(ta);
    if (std::fabs(nb) <= hw) add_inside(tb);
    if ((-hw < nb) != (-hw < na)) add_inside((-hw - na) * (tb - ta) / (nb - na) + ta);
    if ((hw < nb) != (hw < na)) add_inside((hw - na) * (tb - ta) / (nb - na) + ta);
  }
}

// Whether the band meets the region around along-offset m: an edge crossing the normal there
// inside the band (strictly), or an odd number of crossings beyond it on the left, which puts the
// centre-line point inside the region.
bool covered_at(double m, double hw, const std::vector<BandEdge>& band) {
  bool odd = false;
  for (const BandEdge& e : band) {
    if ((e.ta > m) == (e.tb > m)) continue;
    const double n = (e.nb - e.na) * (m - e.ta) / (e.tb - e.ta) + e.na;
    if (hw > std::fabs(n)) return true;
    if (n > 0) odd = !odd;
  }
  return odd;
}

}  // namespace

std::vector<CoveredSpan> covered_spans(const Footprint& footprint) {
  std::vector<CoveredSpan> spans;
  const std::vector<PathVertex>& path = footprint.path;
  const double hw = footprint.half_width;
  SegmentScratch scratch;
  for (std::size_t i = 1; i < path.size(); ++i) {
    const PathVertex& v0 = path[i - 1];
    const PathVertex& v1 = path[i];
    const double dx = v1.point.x - v0.point.x, dy = v1.point.y - v0.point.y;
    const double length = std::hypot(dx, dy);
    if (length <= LENGTH_EPS) continue;  // a NaN length goes on
    cut_segment(v0.point, dx / length, dy / length, length, hw, footprint.edges, scratch);

    std::vector<double>& b = scratch.breakpoints;
    std::stable_sort(b.begin(), b.end(),
                     [](double p, double q) { return total_order_key(p) < total_order_key(q); });
    // Each breakpoint is measured against the last one kept, not its neighbour, so a run of close
    // breakpoints cannot chain into one long merge.
    std::size_t kept = 1;
    for (std::size_t k = 1; k < b.size(); ++k)
      if (!(std::fabs(b[k] - b[kept - 1]) < LENGTH_EPS)) b[kept++] = b[k];
    b.resize(kept);

    const double rise = v1.measure - v0.measure;
    for (std::size_t k = 1; k < b.size(); ++k) {
      const double b0 = b[k - 1], b1 = b[k];
      if (!covered_at((b0 + b1) * 0.5, hw, scratch.band)) continue;
      // Operation order fixed so that the measures are bit-exact for the host.
      const double s0 = b0 / length * rise + v0.measure;
      const double s1 = b1 / length * rise + v0.measure;
      // The end is replaced, not raised, so a path of decreasing measures joins its spans too.
      if (!spans.empty() && spans.back().end + LENGTH_EPS >= s0)
        spans.back().end = s1;
      else
        spans.push_back({s0, s1});
    }
  }
  return spans;
}

}  // namespace velmo::wall_finish

extern "C" VELMO_API char* velmo_wall_finish_footprint(const char* request_json) {
  using namespace velmo;
  return run_text_export(request_json, [](const char* text, json::Writer& out) {
    const auto footprint =
        parse_json(text, json::DepthRule::RecordFields, wall_finish::read_footprint);
    wall_finish::write_covered_spans(out, wall_finish::covered_spans(footprint));
  });
}
