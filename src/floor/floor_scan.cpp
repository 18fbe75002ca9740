/*
 * Each group's beams and touching columns are merged into framing, the framing is cut out of a
 * larger rectangle, and the enclosed pieces become panel candidates. A candidate starts as
 * unsupported, invalid or ready. Once the candidates of all groups are collected, overlapping
 * pairs turn ready ones into conflicts, and those still ready are compared with uncertain and
 * existing floors. One grid serves every engine call of a request, so it is sized before the first
 * union. Panels are put into canonical form and sorted last, while framing stays in group order.
 */
#include "floor/floor_scan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <optional>

#include "geometry/polygon_engine.h"
#include "floor/polygon_preparation.h"
#include "geometry/predicates.h"
#include "geometry/rectangle_index.h"
#include "text_export/frame.h"
#include "velmo_core.h"

namespace velmo::floor {

using geometry::bounds_overlap;
using geometry::bounds_union;
using geometry::GridScale;
using geometry::RectangleIndex;
namespace {

// The bounds are those of the outline and are kept because the pair sweep and the floor queries
// both need them. The status is the only field the later passes change before the panel is built.
struct PanelCandidate {
  PolygonWithHoles polygon;
  PanelStatus status;
  Rectangle bounds;
  double elevation;
};

// Runs counter-clockwise from the corner at max x and min y, with the first point repeated to
// close the ring. {0, 0, 2, 1} gives (2,0), (2,1), (0,1), (0,0), (2,0). The corners must already
// be in min, max order, or the winding may flip.
PolygonWithHoles rectangle_polygon(const Rectangle& r) {
  return {{{r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}, {r[0], r[1]}, {r[2], r[1]}}, {}};
}

// The rectangle holding all given ones; none when none is given.
std::optional<Rectangle> bounds_of_all(const std::vector<std::optional<Rectangle>>& bounds) {
  std::optional<Rectangle> all;
  for (const auto& b : bounds)
    if (b) all = all ? bounds_union(*all, *b) : *b;
  return all;
}

// As if walking the beams in input order: a beam without outline points ends the request only
// when the walk reaches it before a beam that the column touches.
bool column_touches_beams(const std::vector<PolygonWithHoles>& beams,
                          const std::vector<std::optional<Rectangle>>& beam_bounds,
                          const RectangleIndex& index, std::size_t first_without_points,
                          const PolygonWithHoles& column, const Rectangle& column_bounds,
                          std::vector<std::size_t>& near) {
  index.query(column_bounds, near);
  // The break below needs the positions in ascending order. With beam 1 lacking points, a touch at
  // beam 0 returns true, but a column touching only beam 2 stops at the break and fails the check.
  for (std::size_t k : near) {
    if (k > first_without_points) break;
    if (polygons_intersect(column, beams[k])) return true;
  }
  check(first_without_points == beam_bounds.size(), "beam outline without points");
  return false;
}

// Kept columns stay in request order. A group without beams keeps none, yet a column outline
// without points still fails the request there.
std::vector<PolygonWithHoles> collect_beam_columns(
    const std::vector<Polygon>& columns, const std::vector<PolygonWithHoles>& beams,
    const std::vector<std::optional<Rectangle>>& beam_bounds) {
  const RectangleIndex index(beam_bounds);
  // When every beam has points, find returns the end, so the position equals the number of beams.
  // The check in column_touches_beams reads that value as "no such beam".
  const auto empty = std::find(beam_bounds.begin(), beam_bounds.end(), std::nullopt);
  const auto first_without_points = static_cast<std::size_t>(empty - beam_bounds.begin());
  std::vector<std::size_t> near;
  std::vector<PolygonWithHoles> kept;
  for (const Polygon& rings : columns) {
    PolygonWithHoles column = shape_polygon(rings);
    const std::optional<Rectangle> bounds = ring_bounds(column.outline);
    check(bounds.has_value(), "column outline without points");
    if (column_touches_beams(beams, beam_bounds, index, first_without_points, column, *bounds, near))
      kept.push_back(std::move(column));
  }
  return kept;
}

// The existing floors and their index, with room for the positions a query finds.
struct ExistingFloors {
  // A reference, so the merged floors must outlive this struct. Position i in the index stands for
  // polygons[i], so the vector must not change after the index is built.
  const std::vector<PolygonWithHoles>& polygons;
  RectangleIndex index;
  std::vector<std::size_t> near;
};

// Selects by bounds alone, so a returned floor may still miss the candidate; the exact
// intersection afterwards decides. The polygons are copied because the engine call takes one
// vector of operands.
std::vector<PolygonWithHoles> collect_existing_near(ExistingFloors& existing, const Rectangle& bounds) {
  existing.index.query(bounds, existing.near);
  std::vector<PolygonWithHoles> near;
  near.reserve(existing.near.size());
  for (std::size_t i : existing.near) near.push_back(existing.polygons[i]);
  return near;
}

// Adds absolute areas, so overlapping polygons would count twice. The callers pass the result of a
// single intersection, whose pieces are disjoint; an empty result gives 0.
double unsigned_area_sum(const std::vector<PolygonWithHoles>& polygons) {
  double sum = 0;
  for (const PolygonWithHoles& p : polygons) sum += polygon_unsigned_area(p);
  return sum;
}

// Rings are closed, so consecutive pairs include the closing edge. A length equal to the limit
// counts: with a limit of 5, the edge from (0,0) to (3,4) is short. Writing i + 1 < size also
// keeps an empty ring from wrapping around.
bool has_short_edge(const PolygonWithHoles& polygon, double short_edge) {
  const auto ring_has = [short_edge](const Ring& ring) {
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
      if (short_edge >= std::hypot(ring[i + 1].x - ring[i].x, ring[i + 1].y - ring[i].y))
        return true;
    }
    return false;
  };
  if (ring_has(polygon.outline)) return true;
  return std::any_of(polygon.holes.begin(), polygon.holes.end(), ring_has);
}

std::vector<Rectangle> normalized_all(const std::vector<Rectangle>& rectangles) {
  std::vector<Rectangle> out(rectangles.size());
  std::transform(rectangles.begin(), rectangles.end(), out.begin(), normalized);
  return out;
}

// Normalized rectangles, their index, and room for the positions a query finds.
struct RectangleSet {
  explicit RectangleSet(const std::vector<Rectangle>& given)
      : rectangles(normalized_all(given)), index(rectangles) {}
  // Must stay declared before the index: members are initialised in declaration order, and the
  // index is built from the normalized rectangles, not the given ones.
  std::vector<Rectangle> rectangles;
  RectangleIndex index;
  std::vector<std::size_t> near;
};

// The index narrows the set by bounds, then the exact polygon test decides. The first hit ends the
// walk, since callers only need to know whether there is one.
bool meets_any_rectangle(const PolygonWithHoles& polygon, const Rectangle& bounds, RectangleSet& set) {
  set.index.query(bounds, set.near);
  for (std::size_t k : set.near)
    if (polygons_intersect(polygon, rectangle_polygon(set.rectangles[k]))) return true;
  return false;
}

// Rectangles never reach the engine, so only polygons size the grid; the margin covers the
// outer rectangle around the framing.
GridScale request_grid(const std::vector<PolygonWithHoles>& existing,
                       const std::vector<std::vector<PolygonWithHoles>>& beams,
                       const std::vector<Group>& groups) {
  // Columns are measured as raw rings because they are not prepared yet, and those that later
  // touch no beam count too. A largest coordinate of 120.5 asks for a grid covering 121.5. fmax
  // passes over a NaN in favour of the other value.
  double m = largest_magnitude(existing);
  for (const auto& level : beams) m = std::fmax(m, largest_magnitude(level));
  for (const Group& g : groups)
    for (const Polygon& rings : g.columns)
      for (const Ring& ring : rings) m = std::fmax(m, largest_magnitude(ring));
  return GridScale::covering(m + OUTER_MARGIN);
}

// Appends to the shared result and candidate lists, so groups add up in request order. The beams
// must be the prepared polygons of this same group.
void add_group_candidates(const Group& group, const std::vector<PolygonWithHoles>& beams,
                          const GridScale& grid, double short_edge, ScanResult& result,
                          std::vector<PanelCandidate>& candidates) {
  const auto beam_bounds = exterior_bounds(beams);
  std::vector<PolygonWithHoles> framing_input = beams;
  std::vector<PolygonWithHoles> columns = collect_beam_columns(group.columns, beams, beam_bounds);
  std::move(columns.begin(), columns.end(), std::back_inserter(framing_input));
  const std::vector<PolygonWithHoles> framing = polygon_union(framing_input, grid);

  // No extent means the union came out empty, as for a group without beams; such a group adds
  // neither framing nor panels.
  const std::optional<Rectangle> extent = bounds_of_all(exterior_bounds(framing));
  if (!extent) return;
  for (const PolygonWithHoles& p : framing) result.framing.push_back(canonical_rings(p));

  // Engine outputs lie on the grid and the margin is a whole foot, so the outer rectangle lies
  // on it too: the engine's copy of its boundary is these very doubles, which the contact test
  // below relies on to recognise the piece around the framing.
  const Rectangle& e = *extent;
  // Framing from (0,0) to (20,10) gives an outer rectangle from (-1,-1) to (21,11). The margin
  // leaves a connected strip around the framing, so bays enclosed by framing cannot reach the
  // outer boundary.
  const PolygonWithHoles outer = rectangle_polygon(
      {e[0] - OUTER_MARGIN, e[1] - OUTER_MARGIN, e[2] + OUTER_MARGIN, e[3] + OUTER_MARGIN});
  RectangleSet uncertain(group.uncertain);
  for (PolygonWithHoles& c : polygon_difference(outer, framing, grid)) {
    // Drops the strip outside the framing, the piece that shares the outer boundary. Without this
    // it would be reported as a panel.
    if (line_strings_intersect(c.outline, outer.outline)) continue;
    if (polygon_unsigned_area(c) <= AREA_TOL) continue;
    const std::optional<Rectangle> bounds = ring_bounds(c.outline);
    check(bounds.has_value(), "panel outline without points");
    PanelStatus status = PanelStatus::Ready;
    // Meeting an uncertain rectangle is tested first, so a bay that also has a short edge is
    // reported as unsupported, not invalid.
    if (meets_any_rectangle(c, *bounds, uncertain)) {
      status = PanelStatus::Unsupported;
    } else if (has_short_edge(c, short_edge)) {
      status = PanelStatus::Invalid;
    }
    candidates.push_back({std::move(c), status, *bounds, group.elevation});
  }
}

// Every pair of candidates whose bounds overlap, met through a sweep over ascending min x: the
// same pairs as the all-pairs walk. The outcome does not depend on the order of the pairs, since
// a status only ever turns from "ready" to "conflict".
void mark_overlapping_candidates(std::vector<PanelCandidate>& candidates, const GridScale& grid) {
  // A NaN would break the strict ordering the sort needs and would make the early break below
  // unreliable, so it is ruled out beforehand.
  for (const PanelCandidate& c : candidates)
    check(!std::isnan(c.bounds[0]) && !std::isnan(c.bounds[2]), "candidate bounds not a number");
  std::vector<std::size_t> order(candidates.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return candidates[a].bounds[0] < candidates[b].bounds[0];
  });
  for (std::size_t s = 0; s < order.size(); ++s) {
    PanelCandidate& a = candidates[order[s]];
    for (std::size_t t = s + 1; t < order.size(); ++t) {
      PanelCandidate& b = candidates[order[t]];
      // Later candidates start at the same x or further right, so none of them can reach a either.
      // If a spans x from 0 to 10 and the next ones start at 4 and 12, the loop stops at 12.
      if (b.bounds[0] > a.bounds[2]) break;
      if (!bounds_overlap(a.bounds, b.bounds)) continue;
      // Nothing can change: neither is "ready".
      if (a.status != PanelStatus::Ready && b.status != PanelStatus::Ready) continue;
      // The common part of candidates whose bounds meet only along a line has no area.
      if (std::fmin(a.bounds[2], b.bounds[2]) == std::fmax(a.bounds[0], b.bounds[0]) ||
          std::fmin(a.bounds[3], b.bounds[3]) == std::fmax(a.bounds[1], b.bounds[1]))
        continue;
      // Pairs are compared whatever their group or elevation. An overlap of at most one square
      // millimetre is tolerated, so neighbours sharing a sliver stay ready.
      const double overlap = unsigned_area_sum(polygon_intersection(a.polygon, b.polygon, grid));
      if (overlap > AREA_TOL) {
        // An invalid or unsupported candidate keeps its status but still turns a ready partner
        // into a conflict.
        if (a.status == PanelStatus::Ready) a.status = PanelStatus::Conflict;
        if (b.status == PanelStatus::Ready) b.status = PanelStatus::Conflict;
      }
    }
  }
}

// For a bay of area 100, coverage of 100 gives existing, 40 gives conflict and 0 gives ready.
// Touching an uncertain floor gives conflict before any coverage is measured.
PanelStatus checked_against_floors(const PanelCandidate& c, double area,
                                   RectangleSet& uncertain_floors, ExistingFloors& existing,
                                   const GridScale& grid) {
  if (meets_any_rectangle(c.polygon, c.bounds, uncertain_floors)) return PanelStatus::Conflict;
  const std::vector<PolygonWithHoles> near = collect_existing_near(existing, c.bounds);
  if (near.empty()) return PanelStatus::Ready;
  const double covered = unsigned_area_sum(polygon_intersection(c.polygon, near, grid));
  // Negated on purpose of NaN: a covered area that is not a number also ends here as ready.
  if (!(covered > AREA_TOL)) return PanelStatus::Ready;
  // A NaN difference also gives "conflict".
  return area - covered <= AREA_TOL ? PanelStatus::Existing : PanelStatus::Conflict;
}

// Compares outlines first, then holes in their canonical order; when all shared rings are equal,
// the panel with fewer rings goes first. Elevation, area and status take no part.
int compare_panels(const Panel& a, const Panel& b) {
  const std::size_t n = std::min(a.rings.size(), b.rings.size());
  for (std::size_t k = 0; k < n; ++k)
    if (int c = ring_order(a.rings[k], b.rings[k])) return c;
  return a.rings.size() < b.rings.size() ? -1 : b.rings.size() < a.rings.size() ? 1 : 0;
}

// Stable, so panels with identical rings, such as the same bay at two elevations, keep the order
// in which their groups were given.
void sort_panels(std::vector<Panel>& panels) {
  std::stable_sort(panels.begin(), panels.end(),
                   [](const Panel& a, const Panel& b) { return compare_panels(a, b) < 0; });
}

}  // namespace

ScanResult floor_scan(const Scan& scan) {
  const std::vector<PolygonWithHoles> existing_shapes = collect_shape_polygons(scan.existing);
  std::vector<std::vector<PolygonWithHoles>> beams;
  beams.reserve(scan.groups.size());
  // Every group's beams are prepared before any engine call, because the grid must cover the
  // coordinates of the whole request.
  for (const Group& g : scan.groups) beams.push_back(collect_shape_polygons(g.beams));
  const GridScale grid = request_grid(existing_shapes, beams, scan.groups);

  std::vector<PolygonWithHoles> existing_union;
  // Without existing floors the union stays empty, queries find nothing, and no candidate can
  // become existing.
  if (!existing_shapes.empty()) existing_union = polygon_union(existing_shapes, grid);
  ExistingFloors existing{existing_union, RectangleIndex(exterior_bounds(existing_union)), {}};

  ScanResult result;
  std::vector<PanelCandidate> candidates;
  for (std::size_t g = 0; g < scan.groups.size(); ++g)
    add_group_candidates(scan.groups[g], beams[g], grid, scan.short_edge, result, candidates);

  // Needs the candidates of every group, and must precede the floor checks: those look only at
  // candidates still ready, so a conflict found here is never replaced by existing.
  mark_overlapping_candidates(candidates, grid);

  RectangleSet uncertain_floors(scan.uncertain_floors);
  result.panels.reserve(candidates.size());
  for (PanelCandidate& c : candidates) {
    const double area = polygon_unsigned_area(c.polygon);
    if (c.status == PanelStatus::Ready)
      c.status = checked_against_floors(c, area, uncertain_floors, existing, grid);
    result.panels.push_back({c.elevation, canonical_rings(c.polygon), area, c.status});
  }
  sort_panels(result.panels);
  return result;
}

void write_scan_result(json::Writer& w, const ScanResult& result) {
  w.begin_object();
  w.key("framing");
  w.begin_array();
  for (const Polygon& rings : result.framing) write_polygon(w, rings);
  w.end_array();
  w.key("panels");
  w.begin_array();
  for (const Panel& panel : result.panels) write_panel(w, panel);
  w.end_array();
  w.end_object();
}

}  // namespace velmo::floor

extern "C" VELMO_API char* velmo_floor_scan(const char* request_json) {
  using namespace velmo;
  return run_text_export(request_json, [](const char* text, json::Writer& out) {
    const auto scan = parse_json(text, json::DepthRule::RecordFields, floor::read_scan);
    floor::write_scan_result(out, floor::floor_scan(scan));
  });
}
