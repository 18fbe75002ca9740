#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "velmo_core.h"
#include "wall_finish/footprint.h"

namespace velmo::wall_finish {
namespace {

struct Released {
  void operator()(char* text) const { velmo_wall_finish_free(text); }
};
using Text = std::unique_ptr<char, Released>;

std::string footprint(const std::string& request) {
  Text result(velmo_wall_finish_footprint(request.c_str()));
  return result ? std::string(result.get()) : std::string("NULL");
}

std::string request(const std::string& path, const std::string& edges, const std::string& hw = "0.5") {
  return R"({"path":)" + path + R"(,"edges":)" + edges + R"(,"half_width":)" + hw + "}";
}

// The closed boundary through `corners`, one edge per side.
std::string region(const std::vector<std::pair<double, double>>& corners) {
  std::string s = "[";
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const auto [ax, ay] = corners[i];
    const auto [bx, by] = corners[(i + 1) % corners.size()];
    if (i) s += ',';
    s += "[[" + std::to_string(ax) + "," + std::to_string(ay) + "],[" + std::to_string(bx) + "," +
         std::to_string(by) + "]]";
  }
  return s + "]";
}

std::string box(double x0, double y0, double x1, double y1) {
  return region({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// The edges of two lists in one.
std::string joined(const std::string& a, const std::string& b) {
  return a.substr(0, a.size() - 1) + "," + b.substr(1);
}

// The straight wall of measure 0 at (0, 0) to measure 10 at (10, 0).
const std::string WALL = "[[0,[0,0]],[10,[10,0]]]";

TEST(WallFinishFootprint, Cases) {
  const struct {
    const char* name;
    std::string path;
    std::string edges;
    std::string hw;
    const char* expected;
  } cases[] = {
      {"no vertex", "[]", box(2, -1, 4, 1), "0.5", "[]"},
      {"one vertex", "[[0,[0,0]]]", box(-5, -5, 5, 5), "0.5", "[]"},
      {"no edges", WALL, "[]", "0.5", "[]"},
      {"square across the band", WALL, box(2, -1, 4, 1), "0.5", "[[2.0,4.0]]"},
      {"square clear of the band", WALL, box(2, 2, 4, 4), "0.5", "[]"},
      // Every edge lies outside the band's bounding box: only the parity walk finds the cover.
      {"region enclosing the band", WALL, box(-5, -5, 15, 5), "0.5", "[[0.0,10.0]]"},
      {"enclosing region on the right only", WALL, box(-5, -5, 15, -1), "0.5", "[]"},
      {"edge inside the band parallel to the wall", WALL, "[[[3,0.2],[6,0.2]]]", "0.5", "[[3.0,6.0]]"},
      // On a side line an end makes a breakpoint but the band test is strict; left of the
      // centre line the edge still flips the parity.
      {"edge on the left side line", WALL, "[[[3,0.5],[6,0.5]]]", "0.5", "[[3.0,6.0]]"},
      {"edge on the right side line", WALL, "[[[3,-0.5],[6,-0.5]]]", "0.5", "[]"},
      {"edge crossing the band obliquely", WALL, "[[[2,-1],[4,1]]]", "0.5", "[[2.5,3.5]]"},
      {"perpendicular edge covers nothing", WALL, "[[[5,-1],[5,1]]]", "0.5", "[]"},
      // A short edge ending in the band cuts at 3 without covering; the cover begins just after.
      {"breakpoints closer than 1e-8 merge", WALL, "[[[3,-1],[3,-0.3]],[[3.000000005,0.2],[6,0.2]]]", "0.5",
       "[[3.0,6.0]]"},
      {"breakpoints 1.2e-8 apart stay apart", WALL, "[[[3,-1],[3,-0.3]],[[3.000000012,0.2],[6,0.2]]]", "0.5",
       "[[3.000000012,6.0]]"},
      {"merge measured against the last kept breakpoint", WALL,
       "[[[3,-1],[3,-0.3]],[[3.000000006,-1],[3.000000006,-0.3]],[[3.000000012,0.2],[6,0.2]]]", "0.5",
       "[[3.000000012,6.0]]"},
      {"segment of 1e-8 is skipped", "[[0,[0,0]],[1,[1e-8,0]]]", box(-5, -5, 5, 5), "0.5", "[]"},
      {"segment of 2e-8 is not", "[[0,[0,0]],[1,[2e-8,0]]]", box(-5, -5, 5, 5), "0.5", "[[0.0,1.0]]"},
      {"spans join across a vertex", "[[0,[0,0]],[10,[10,0]],[20,[10,10]]]", box(-5, -5, 15, 15), "0.5",
       "[[0.0,20.0]]"},
      {"spans join across a skipped segment within 1e-8",
       "[[0,[0,0]],[10,[10,0]],[10.000000005,[10,0]],[20,[20,0]]]", box(-5, -5, 25, 5), "0.5",
       "[[0.0,20.0]]"},
      {"spans apart by 2e-8 stay apart", "[[0,[0,0]],[10,[10,0]],[10.00000002,[10,0]],[20,[20,0]]]",
       box(-5, -5, 25, 5), "0.5", "[[0.0,10.0],[10.00000002,20.0]]"},
      {"decreasing measures", "[[10,[0,0]],[0,[10,0]]]", box(2, -1, 4, 1), "0.5", "[[8.0,6.0]]"},
      // The second piece starts below the first span's end, so it joins, and the end is replaced.
      {"decreasing measures join, end replaced", "[[20,[0,0]],[10,[10,0]],[0,[20,0]]]",
       joined(box(2, -1, 4, 1), box(12, -1, 18, 1)), "0.5", "[[18.0,2.0]]"},
      {"overflow makes no cover", "[[0,[-1e308,0]],[1,[1e308,0]]]", box(-5, -5, 5, 5), "0.5", "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(footprint(request(c.path, c.edges, c.hw)), c.expected) << c.name;
}

TEST(WallFinishFootprint, FrameRefusalsGiveNull) {
  EXPECT_EQ(velmo_wall_finish_footprint(nullptr), nullptr);
  EXPECT_EQ(footprint(R"({"path":[],"edges":[]})"), "NULL");
  EXPECT_EQ(footprint(request(WALL, box(2, -1, 4, 1)) + " \t\r\n"), "[[2.0,4.0]]");
  EXPECT_EQ(footprint(request(WALL, box(2, -1, 4, 1)) + " []"), "NULL");
}

// A million vertices along one straight wall inside the region: one span, no deep call chain,
// and the per-segment lists reused.
TEST(WallFinishFootprint, MillionVertexPath) {
  constexpr int N = 1000000;
  std::string path = "[";
  for (int i = 0; i < N; ++i) path += (i ? ",[" : "[") + std::to_string(i) + ",[" + std::to_string(i) + ",0]]";
  path += "]";
  EXPECT_EQ(footprint(request(path, box(-1, -1, N, 1))), "[[0.0,999999.0]]");
}

// The footprint evaluated directly and slowly: every covered piece of the whole path first, coverage
// as "some crossing inside the band, or an odd count of crossings beyond it on the left", joins last.
std::vector<CoveredSpan> direct_spans(const Footprint& f) {
  const double hw = f.half_width;
  std::vector<CoveredSpan> pieces;
  for (std::size_t i = 0; i + 1 < f.path.size(); ++i) {
    const PathVertex p = f.path[i], q = f.path[i + 1];
    const double dx = q.point.x - p.point.x, dy = q.point.y - p.point.y;
    const double length = std::hypot(dx, dy);
    if (length <= LENGTH_EPS) continue;
    const double ux = dx / length, uy = dy / length;
    const auto along = [&](Point a) { return ux * (a.x - p.point.x) + uy * (a.y - p.point.y); };
    const auto normal = [&](Point a) { return ux * (a.y - p.point.y) - uy * (a.x - p.point.x); };
    std::vector<std::array<double, 4>> kept;
    std::vector<double> cuts{0.0, length};
    for (const RegionEdge& e : f.edges) {
      const double ta = along(e.a), na = normal(e.a), tb = along(e.b), nb = normal(e.b);
      const bool both_nan = std::isnan(ta) && std::isnan(tb);
      if (!both_nan && !(ta >= 0) && !(tb >= 0)) continue;
      if (!both_nan && !(ta <= length) && !(tb <= length)) continue;
      kept.push_back({ta, na, tb, nb});
      if (ta > 0 && ta < length && std::fabs(na) <= hw) cuts.push_back(ta);
      if (tb > 0 && tb < length && std::fabs(nb) <= hw) cuts.push_back(tb);
      for (const double c : {-hw, hw}) {
        if ((c < nb) == (c < na)) continue;
        const double t = (c - na) * (tb - ta) / (nb - na) + ta;
        if (t > 0 && t < length) cuts.push_back(t);
      }
    }
    std::sort(cuts.begin(), cuts.end());  // never NaN, never -0.0
    std::vector<double> merged{cuts[0]};
    for (const double b : cuts)
      if (!(std::fabs(b - merged.back()) < LENGTH_EPS)) merged.push_back(b);
    for (std::size_t k = 0; k + 1 < merged.size(); ++k) {
      const double m = (merged[k] + merged[k + 1]) * 0.5;
      bool inside_band = false;
      int left = 0;
      for (const auto& [ta, na, tb, nb] : kept) {
        if ((ta > m) == (tb > m)) continue;
        const double n = (nb - na) * (m - ta) / (tb - ta) + na;
        if (hw > std::fabs(n))
          inside_band = true;
        else if (n > 0)
          ++left;
      }
      if (inside_band || left % 2 == 1)
        pieces.push_back({merged[k] / length * (q.measure - p.measure) + p.measure,
                          merged[k + 1] / length * (q.measure - p.measure) + p.measure});
    }
  }
  std::vector<CoveredSpan> spans;
  for (const CoveredSpan& s : pieces) {
    if (!spans.empty() && spans.back().end + LENGTH_EPS >= s.start)
      spans.back().end = s.end;
    else
      spans.push_back(s);
  }
  return spans;
}

bool same_bits(const std::vector<CoveredSpan>& a, const std::vector<CoveredSpan>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const CoveredSpan& x, const CoveredSpan& y) {
    return std::bit_cast<std::uint64_t>(x.start) == std::bit_cast<std::uint64_t>(y.start) &&
           std::bit_cast<std::uint64_t>(x.end) == std::bit_cast<std::uint64_t>(y.end);
  });
}

// Random paths and regions on a coarse grid (ties, edges on side lines and through vertices), in
// general position, and at magnitudes where the arithmetic overflows.
TEST(WallFinishFootprint, MatchesDirectEvaluation) {
  std::mt19937_64 random(20261230);
  std::uniform_int_distribution<int> grid(-8, 8), count(0, 12), vertices(0, 8), pick(0, 3), width(0, 4);
  std::uniform_real_distribution<double> uniform(-10, 10);
  const double widths[] = {0.0, 0.25, 0.5, 1.0, -0.5};
  const double scales[] = {1.0, 1e150, 1e300, 1.7e308};
  for (int trial = 0; trial < 4000; ++trial) {
    const int mode = trial % 3;
    const double scale = mode == 2 ? scales[pick(random)] : 1.0;
    const auto coordinate = [&] { return (mode == 0 ? grid(random) * 0.5 : uniform(random)) * scale; };
    const auto point = [&] { return Point{coordinate(), coordinate()}; };
    Footprint f;
    f.half_width = mode == 0 ? widths[width(random)] : std::fabs(uniform(random)) * scale * 0.1;
    const int n = vertices(random);
    for (int v = 0; v < n; ++v) f.path.push_back({mode == 0 ? grid(random) * 1.0 : uniform(random), point()});
    // Half the trials take a closed ring, so the region has an inside for the parity walk.
    const int edges = count(random);
    if (trial % 2) {
      std::vector<Point> ring;
      for (int k = 0; k < edges; ++k) ring.push_back(point());
      for (int k = 0; k < edges; ++k) f.edges.push_back({ring[k], ring[(k + 1) % edges]});
    } else {
      for (int k = 0; k < edges; ++k) f.edges.push_back({point(), point()});
    }
    ASSERT_TRUE(same_bits(covered_spans(f), direct_spans(f))) << "trial " << trial;
  }
}

}  // namespace
}  // namespace velmo::wall_finish
