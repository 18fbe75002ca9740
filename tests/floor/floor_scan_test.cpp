#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "floor/floor_scan.h"
#include "geometry/predicates.h"
#include "text_export/frame.h"
#include "velmo_core.h"

namespace velmo::floor {
namespace {

std::string num(double v) {
  // Seventeen significant digits bring a finite double back bit for bit after parsing. The longest
  // such text, like -1.7976931348623157e+308, has 24 characters, so 32 bytes leave room for the
  // terminator.
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string join(const std::vector<std::string>& items) {
  std::string s = "[";
  // The comma goes before every item but the first, so an empty list gives "[]".
  for (std::size_t i = 0; i < items.size(); ++i) s += (i ? "," : "") + items[i];
  return s + "]";
}

// A polygon of one counter-clockwise rectangle ring.
std::string rect(double x0, double y0, double x1, double y1) {
  return "[[[" + num(x0) + "," + num(y0) + "],[" + num(x1) + "," + num(y0) + "],[" + num(x1) +
         "," + num(y1) + "],[" + num(x0) + "," + num(y1) + "]]]";
}

std::string rectangle(double x0, double y0, double x1, double y1) {
  return join({num(x0), num(y0), num(x1), num(y1)});
}

// Four beams of width w framing the bay [x0, x1] x [y0, y1] from outside.
std::vector<std::string> framed_bay(double x0, double y0, double x1, double y1, double w = 1) {
  // The two horizontal beams run on by w at both ends and fill the corners, so the vertical ones
  // stop at y0 and y1 and only share edges with them. For an 8 by 8 bay with w = 1 the areas are
  // 10 + 10 + 8 + 8 = 36, with no overlap.
  return {rect(x0 - w, y0 - w, x1 + w, y0), rect(x0 - w, y1, x1 + w, y1 + w), rect(x0 - w, y0, x0, y1),
          rect(x1, y0, x1 + w, y1)};
}

struct GroupInput {
  double elevation = 0;
  std::vector<std::string> beams, columns, uncertain;
};

std::string group_json(const GroupInput& g) {
  return "{\"elevation\":" + num(g.elevation) + ",\"beams\":" + join(g.beams) +
         ",\"columns\":" + join(g.columns) + ",\"uncertain\":" + join(g.uncertain) + "}";
}

std::string request(const std::vector<GroupInput>& groups, const std::vector<std::string>& existing = {},
                    const std::vector<std::string>& uncertain_floors = {}, double short_edge = 0.5) {
  std::vector<std::string> g;
  for (const GroupInput& group : groups) g.push_back(group_json(group));
  return "{\"groups\":" + join(g) + ",\"existing\":" + join(existing) +
         ",\"uncertain_floors\":" + join(uncertain_floors) + ",\"short\":" + num(short_edge) + "}";
}

ScanResult scan(const std::string& text) {
  return floor_scan(parse_json(text.c_str(), json::DepthRule::RecordFields, read_scan));
}

std::optional<std::string> scan_text(const std::string& text) {
  char* result = velmo_floor_scan(text.c_str());
  if (!result) return std::nullopt;
  // The text is copied before the buffer goes back through velmo_floor_free, which must be called
  // once for each non-null result.
  std::string s(result);
  velmo_floor_free(result);
  return s;
}

std::vector<PanelStatus> statuses(const ScanResult& r) {
  std::vector<PanelStatus> s;
  for (const Panel& p : r.panels) s.push_back(p.status);
  return s;
}

double ring_list_area(const std::vector<Ring>& rings) {
  // Canonical rings are open: close copies to measure them.
  double a = 0;
  for (std::size_t i = 0; i < rings.size(); ++i) {
    Ring c = rings[i];
    close_ring(c);
    // Ring 0 is the outline and the later rings are holes. Taking absolute areas makes the sum
    // independent of ring direction: a 10 by 10 outline with an 8 by 8 hole gives 100 - 64 = 36.
    a += i == 0 ? std::fabs(ring_area(c)) : -std::fabs(ring_area(c));
  }
  return a;
}

TEST(FloorScan, SquareBayFramedByFourBeams) {
  // The exact text fixes the canonical form: rings are open and start at their least point,
  // outlines run counter-clockwise and framing holes clockwise. The same bay therefore appears
  // clockwise as a hole and counter-clockwise as a panel.
  const std::optional<std::string> text = scan_text(request({{3.5, framed_bay(0, 0, 8, 8), {}, {}}}));
  EXPECT_EQ(text,
            "{\"framing\":[[[[-1.0,-1.0],[9.0,-1.0],[9.0,9.0],[-1.0,9.0]],"
            "[[0.0,0.0],[0.0,8.0],[8.0,8.0],[8.0,0.0]]]],"
            "\"panels\":[{\"elevation\":3.5,\"rings\":[[[0.0,0.0],[8.0,0.0],[8.0,8.0],[0.0,8.0]]],"
            "\"area\":64.0,\"status\":\"ready\"}]}");
}

TEST(FloorScan, EmptyRequestsAndGroupsThatAddNothing) {
  EXPECT_EQ(scan_text("{\"groups\":[],\"existing\":[],\"uncertain_floors\":[],\"short\":0}"),
            "{\"framing\":[],\"panels\":[]}");
  EXPECT_EQ(scan_text("[[],[],[],0]"), "{\"framing\":[],\"panels\":[]}");
  // A single beam encloses no bay; a group without beams merges nothing.
  const ScanResult r = scan(request({{0, {rect(0, 0, 10, 1)}, {}, {}},
                                     {1, {}, {rect(0, 0, 1, 1)}, {}}}));
  EXPECT_EQ(r.framing.size(), 1u);
  EXPECT_TRUE(r.panels.empty());
}

TEST(FloorScan, NullResults) {
  const std::string ok_bay = join(framed_bay(0, 0, 8, 8));
  // Two kinds of input give null: text that does not fit the request's shape, and text that reads
  // well but holds a polygon without rings or points where the scan needs one.
  const char* cases[] = {
      "",
      "{\"groups\":[],\"existing\":[],\"uncertain_floors\":[]}",            // no "short"
      "[[],[],[]]",
      "{\"groups\":[],\"existing\":[[]],\"uncertain_floors\":[],\"short\":0}",  // polygon without rings
      "{\"groups\":[[0,[[]],[],[]]],\"existing\":[],\"uncertain_floors\":[],\"short\":0}",
      "{\"groups\":[[0,[],[[]],[]]],\"existing\":[],\"uncertain_floors\":[],\"short\":0}",
      // A column without points, even in a group without beams.
      "{\"groups\":[[0,[],[[[]]],[]]],\"existing\":[],\"uncertain_floors\":[],\"short\":0}",
      // A beam without points that a column's walk reaches.
      "{\"groups\":[[0,[[[]],[[[0,0],[1,0],[1,1]]]],[[[[0,0],[1,0],[1,1]]]],[]]],"
      "\"existing\":[],\"uncertain_floors\":[],\"short\":0}",
      "{\"groups\":[[0,[],[],[[0,0,1]]]],\"existing\":[],\"uncertain_floors\":[],\"short\":0}",
  };
  for (const char* c : cases) EXPECT_EQ(scan_text(c), std::nullopt) << c;
  // The null pointer needs a direct call, since scan_text takes a std::string.
  EXPECT_EQ(velmo_floor_scan(nullptr), nullptr);
  // The walk stops at the first touching beam, before the empty one.
  EXPECT_NE(scan_text("{\"groups\":[[0,[[[[0,0],[1,0],[1,1]]],[[]]],[[[[0,0],[1,0],[1,1]]]],[]]],"
                      "\"existing\":[],\"uncertain_floors\":[],\"short\":0}"),
            std::nullopt);
}

TEST(FloorScan, ColumnsMergeOnlyWhenTouchingABeam) {
  GroupInput g{0, framed_bay(0, 0, 8, 8), {rect(9, 9, 10, 10), rect(20, 20, 21, 21)}, {}};
  const ScanResult r = scan(request({g}));
  double framing_area = 0;
  for (const auto& rings : r.framing) framing_area += ring_list_area(rings);
  // The frame is 100 - 64; the column touching its corner adds 1, the far one nothing.
  EXPECT_EQ(framing_area, 37);
  ASSERT_EQ(r.panels.size(), 1u);

  // Many small beams and one slab over them all: a column met only by the slab still merges.
  GroupInput slab{0, {}, {rect(99, 99, 101, 101), rect(200, 200, 201, 201)}, {}};
  for (int i = 0; i < 16; ++i) slab.beams.push_back(rect(2 * i, 0, 2 * i + 1, 1));
  slab.beams.push_back(rect(0, 10, 100, 100));
  framing_area = 0;
  for (const auto& rings : scan(request({slab})).framing) framing_area += ring_list_area(rings);
  EXPECT_EQ(framing_area, 16 + 9000 + 3);
}

TEST(FloorScan, GroupStatuses) {
  // An uncertain rectangle that merely touches the bay along x = 8 makes it Unsupported, while one
  // starting at 9.5 does not. An edge is short when its length is at most the limit: 8 against 8
  // is Invalid, 8 against 7.999 is Ready. When both rules apply, Unsupported wins.
  const struct {
    const char* name;
    std::vector<std::string> uncertain;
    double short_edge;
    PanelStatus expected;
  } cases[] = {
      {"uncertain along an edge", {rectangle(8, 0, 12, 8)}, 0.5, PanelStatus::Unsupported},
      {"uncertain given reversed", {rectangle(5, 5, 0, 0)}, 0.5, PanelStatus::Unsupported},
      {"uncertain apart", {rectangle(9.5, 0, 12, 8)}, 0.5, PanelStatus::Ready},
      {"edge exactly short", {}, 8, PanelStatus::Invalid},
      {"edge just above short", {}, 7.999, PanelStatus::Ready},
      {"short zero", {}, 0, PanelStatus::Ready},
      {"unsupported before invalid", {rectangle(1, 1, 2, 2)}, 8, PanelStatus::Unsupported},
  };
  for (const auto& t : cases) {
    const ScanResult r =
        scan(request({{0, framed_bay(0, 0, 8, 8), {}, t.uncertain}}, {}, {}, t.short_edge));
    EXPECT_EQ(statuses(r), std::vector<PanelStatus>{t.expected}) << t.name;
  }
}

TEST(FloorScan, ConflictsAndExistingFloors) {
  const auto bay = framed_bay(0, 0, 8, 8);
  const struct {
    const char* name;
    std::vector<GroupInput> groups;
    std::vector<std::string> existing, uncertain_floors;
    std::vector<PanelStatus> expected;
  } cases[] = {
      {"same bay at two elevations", {{0, bay, {}, {}}, {10, bay, {}, {}}}, {}, {},
       {PanelStatus::Conflict, PanelStatus::Conflict}},
      {"bays sharing an edge", {{0, bay, {}, {}}, {0, framed_bay(8, 0, 16, 8), {}, {}}}, {}, {},
       {PanelStatus::Ready, PanelStatus::Ready}},
      {"uncertain floor", {{0, bay, {}, {}}}, {rect(0, 0, 8, 8)}, {rectangle(7, 7, 20, 20)},
       {PanelStatus::Conflict}},
      {"covered whole", {{0, bay, {}, {}}}, {rect(-2, -2, 4, 10), rect(4, -2, 10, 10)}, {},
       {PanelStatus::Existing}},
      {"covered half", {{0, bay, {}, {}}}, {rect(0, 0, 4, 8)}, {}, {PanelStatus::Conflict}},
      {"covered under 1 mm2", {{0, bay, {}, {}}}, {rect(7.999, 7.999, 9, 9)}, {},
       {PanelStatus::Ready}},
      {"existing only touching", {{0, bay, {}, {}}}, {rect(8, 0, 9, 8)}, {}, {PanelStatus::Ready}},
  };
  for (const auto& t : cases) {
    const ScanResult r = scan(request(t.groups, t.existing, t.uncertain_floors));
    EXPECT_EQ(statuses(r), t.expected) << t.name;
  }
  // An invalid or unsupported bay keeps its status against overlapping panels and floors, while
  // the ready one it overlaps still turns to conflict.
  const ScanResult r = scan(request({{0, bay, {}, {rectangle(1, 1, 2, 2)}}, {10, bay, {}, {}}},
                                    {rect(0, 0, 8, 8)}));
  EXPECT_EQ(statuses(r), (std::vector<PanelStatus>{PanelStatus::Unsupported, PanelStatus::Conflict}));
  const ScanResult s = scan(request({{0, bay, {}, {}}}, {rect(0, 0, 8, 8)}, {}, 8));
  EXPECT_EQ(statuses(s), std::vector<PanelStatus>{PanelStatus::Invalid});
}

TEST(FloorScan, TinyBaysAreNoPanels) {
  // 0.003 ft squared is 9e-6 sq ft, under one square millimetre; 0.0033 ft squared is over.
  for (const double side : {0.003, 0.0033}) {
    const ScanResult r = scan(request({{0, framed_bay(0, 0, side, side), {}, {}}}, {}, {}, 0));
    EXPECT_EQ(r.panels.size(), side * side > AREA_TOL ? 1u : 0u) << side;
  }
}

TEST(FloorScan, PanelsSortByLeastOutlinePoint) {
  // Groups and bays given out of order come out by least x, then y.
  GroupInput right{5, framed_bay(20, 0, 28, 8), {}, {}};
  GroupInput left{0, framed_bay(0, 10, 8, 18), {}, {}};
  auto more = framed_bay(0, 0, 8, 8);
  left.beams.insert(left.beams.end(), more.begin(), more.end());
  const ScanResult r = scan(request({right, left}));
  ASSERT_EQ(r.panels.size(), 3u);
  EXPECT_EQ(r.panels[0].rings[0][0].y, 0);
  EXPECT_EQ(r.panels[1].rings[0][0].y, 10);
  EXPECT_EQ(r.panels[2].rings[0][0].x, 20);
  EXPECT_EQ(r.panels[2].elevation, 5);
}

// Coordinates in 0.1 ft steps, which are not on any binary grid, far from the origin: the
// outer rectangle still lies on the engine's grid, so the piece around the framing is dropped.
TEST(FloorScan, FarFromOriginOutsidePieceStillDropped) {
  const double o = 123456.7;
  std::vector<std::string> beams;
  // Three beams each way, 0.3 wide and 10.1 apart, leave two by two bays with sides of 10.1 - 0.3
  // = 9.8. The last beam ends at 20.2 + 0.3 = 20.5, flush with the crossing ones. The column lies
  // inside the first crossing and adds no area.
  for (int i = 0; i < 3; ++i) {
    const double x = o + 10.1 * i;
    beams.push_back(rect(x, o, x + 0.3, o + 20.5));
    beams.push_back(rect(o, o + 10.1 * i, o + 20.5, o + 10.1 * i + 0.3));
  }
  const ScanResult r = scan(request({{0, beams, {rect(o + 0.1, o + 0.1, o + 0.2, o + 0.2)}, {}}}));
  ASSERT_EQ(r.panels.size(), 4u);
  for (const Panel& p : r.panels) {
    EXPECT_EQ(p.status, PanelStatus::Ready);
    EXPECT_NEAR(p.area, 9.8 * 9.8, 1e-6);
  }
}

// Engine-independent: on a connected orthogonal grid the bays are the framing's holes, so per
// group the panels' areas and the framing's area add up to the framing outline's area.
TEST(FloorScan, PropertyPanelsAndFramingFillTheOutline) {
  std::mt19937 random(20261226);
  for (int trial = 0; trial < 60; ++trial) {
    const auto lines = [&](int n) {
      std::vector<double> at;
      double pos = std::uniform_int_distribution<int>(-400, 400)(random) * 0.25;
      for (int i = 0; i < n; ++i) {
        at.push_back(pos);
        pos += std::uniform_int_distribution<int>(12, 60)(random) * 0.25 +
               std::uniform_real_distribution<double>(0, 0.1)(random);
      }
      return at;
    };
    const std::vector<double> xs = lines(std::uniform_int_distribution<int>(2, 7)(random));
    const std::vector<double> ys = lines(std::uniform_int_distribution<int>(2, 7)(random));
    std::uniform_real_distribution<double> width(0.2, 1.5);
    GroupInput g{1.0 * trial, {}, {}, {}};
    for (double x : xs) g.beams.push_back(rect(x, ys.front(), x + width(random), ys.back() + 1.5));
    for (double y : ys) g.beams.push_back(rect(xs.front(), y, xs.back() + 1.5, y + width(random)));
    for (double x : xs)
      for (double y : ys)
        if (random() % 3 == 0) g.columns.push_back(rect(x - 0.7, y - 0.4, x + 1.1, y + 0.9));
    const ScanResult r = scan(request({g}, {}, {}, 0));
    ASSERT_EQ(r.framing.size(), 1u);
    Ring outline = r.framing[0][0];
    close_ring(outline);
    const double filled = std::fabs(ring_area(outline));
    double sum = ring_list_area(r.framing[0]);
    for (const Panel& p : r.panels) sum += p.area;
    EXPECT_NEAR(sum, filled, 1e-9 * filled) << trial;
    EXPECT_EQ(r.panels.size(), r.framing[0].size() - 1) << trial;
  }
}

// Hostile input: extreme magnitudes, degenerate and self-crossing rings, holes outside their
// outline, thousands of rings; each answer is pinned.
TEST(FloorScan, HostileInputAnswers) {
  std::string many_rings = "[";
  for (int i = 0; i < 3000; ++i)
    many_rings += std::string(i ? "," : "") + "[[" + num(i) + ",0],[" + num(i + 0.5) + ",0],[" +
                  num(i + 0.5) + ",1],[" + num(i) + ",1]]";
  many_rings += "]";
  std::string nested = "[";
  for (int i = 0; i < 500; ++i)
    nested += std::string(i ? "," : "") + "[[" + num(-i) + "," + num(-i) + "],[" + num(i + 1) + "," +
              num(-i) + "],[" + num(i + 1) + "," + num(i + 1) + "],[" + num(-i) + "," + num(i + 1) + "]]";
  nested += "]";
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      // The union of the beams spans +-1e300; the column touches them; no bay is enclosed.
      {request({{0, {rect(-1e300, -1e300, 1e300, 1e300), rect(0, 0, 1e300, 1)}, {rect(0, 0, 1, 1)}, {}}},
               {rect(-1e300, 0, 1e300, 1e300)}, {rectangle(-1e300, -1e300, 1e300, 1e300)}),
       R"({"framing":[[[[-1e+300,-1e+300],[1e+300,-1e+300],[1e+300,1e+300],[-1e+300,1e+300]]]],"panels":[]})"},
      // An outer side beyond the largest double is written as no number: malformed.
      {request({{0, framed_bay(-1.7e308, -1.7e308, 1.7e308, 1.7e308, 1e307), {}, {}}}), std::nullopt},
      // An empty ring, one point and two points add nothing; of the crossed square only the lobe
      // wound counter-clockwise is inside.
      {request({{0, {"[[]]", "[[[1,1]]]", "[[[1,1],[2,2]]]", "[[[0,0],[4,4],[4,0],[0,4]]]"}, {}, {}}}),
       R"({"framing":[[[[0.0,0.0],[2.0,2.0],[0.0,4.0]]]],"panels":[]})"},
      // A hole outside its outline cuts nothing; of the self-crossing column only its
      // counter-clockwise lobe joins the beam.
      {request({{0, {"[[[0,0],[10,0],[10,10],[0,10]],[[20,20],[21,20],[21,21]]]"},
                 {"[[[9,9],[12,12],[12,9],[9,12]]]"}, {}}}),
       R"({"framing":[[[[0.0,0.0],[10.0,0.0],[10.0,10.0],[10.5,10.5],[9.0,12.0],[9.0,10.0],[0.0,10.0]]]],"panels":[]})"},
      // 3000 equal rings side by side: the first is the outline, the others holes outside it.
      {request({{0, {many_rings}, {}, {}}}, {many_rings}),
       R"({"framing":[[[[0.0,0.0],[0.5,0.0],[0.5,1.0],[0.0,1.0]]]],"panels":[]})"},
      // 500 nested squares: the largest is the outline; the bay inside the frame it makes with
      // the next one only touches the same frame as an existing floor.
      {request({{0, {nested}, {nested}, {}}}, {nested}),
       R"({"framing":[[[[-499.0,-499.0],[500.0,-499.0],[500.0,500.0],[-499.0,500.0]],[[-498.0,-498.0],[-498.0,499.0],[499.0,499.0],[499.0,-498.0]]]],)"
       R"("panels":[{"elevation":0.0,"rings":[[[-498.0,-498.0],[499.0,-498.0],[499.0,499.0],[-498.0,499.0]]],"area":994009.0,"status":"ready"}]})"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(scan_text(cases[i].first), cases[i].second) << "case " << i;
}

}  // namespace
}  // namespace velmo::floor
