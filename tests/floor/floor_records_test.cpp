/*
 * Checks how floor scans are read from JSON, how rectangles are normalized and how a panel is
 * written. Scans and groups may come as arrays with fields by position or as objects with fields
 * by key, and the cases mix both forms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "floor/floor_records.h"
#include "read_check.h"
#include "text_export/frame.h"

namespace velmo::floor {
namespace {

TEST(FloorRecords, ScanShapes) {
  const struct {
    const char* name;
    std::string text;
    bool reads;
  } cases[] = {
      {"empty lists, integer short", R"({"groups":[],"existing":[],"uncertain_floors":[],"short":0})", true},
      {"rings of 0, 1, 2 points, polygon without rings",
       R"([[[0,[[[]],[[[0,0]]],[[[0,0],[1,1]]],[]],[],[]]],[],[],0])", true},
      {"point of three", R"([[[0,[[[[0,0,0]]]],[],[]]],[],[],0])", false},
      {"rectangle of three", R"([[],[],[[0,0,1]],0])", false},
      {"null polygon", R"([[],[null],[],0])", false},
      {"group of five", R"([[[0,[],[],[],[]]],[],[],0])", false},
      {"group missing uncertain", R"([[{"elevation":0,"beams":[],"columns":[]}],[],[],0])", false},
      {"short as string", R"([[],[],[],"0"])", false},
      {"existing as object", R"([[],{},[],0])", false},
  };
  // Accepted and refused texts share one table; the name tells which case failed.
  for (const auto& c : cases) EXPECT_EQ(test::reads(c.text.c_str(), json::DepthRule::RecordFields, read_scan), c.reads) << c.name;
}

TEST(FloorRecords, ScanValues) {
  // The keys come in the reverse of the positional order, so the values must be matched by name.
  // The group inside is positional: elevation, beams, columns, uncertain.
  const Scan s = parse_json(R"({"short":0.5,"uncertain_floors":[[5,5,0,0]],"existing":[[[[1,2],[3,4]]]],
      "groups":[[2.5,[[[[0,0],[1,0],[1,1],[0,0]]]],[],[[1,2,3,4]]]]})",
                            json::DepthRule::RecordFields, read_scan);
  EXPECT_EQ(s.short_edge, 0.5);
  // Stops the test here if the count is wrong, since the lines below index into the group.
  ASSERT_EQ(s.groups.size(), 1u);
  EXPECT_EQ(s.groups[0].elevation, 2.5);
  // A closing point that repeats the first is kept as an ordinary point.
  EXPECT_EQ(s.groups[0].beams[0][0].size(), 4u);
  // Reading keeps the corners as given; putting them in order is left to normalized.
  EXPECT_EQ(s.uncertain_floors[0], (Rectangle{5, 5, 0, 0}));
  EXPECT_EQ(s.existing[0][0][1].y, 4.0);
}

TEST(FloorRecords, NormalizedRectangles) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(normalized({5, 5, 0, 0}), (Rectangle{0, 0, 5, 5}));
  EXPECT_EQ(normalized({0, 1, 2, 3}), (Rectangle{0, 1, 2, 3}));
  // NaN is expected to change places with 4. It needs isnan, because NaN does not compare equal
  // even to itself.
  const Rectangle n = normalized({nan, 0, 4, 1});
  EXPECT_EQ(n[0], 4.0);
  EXPECT_TRUE(std::isnan(n[2]));
}

TEST(FloorRecords, PanelIsWrittenInFieldOrder) {
  json::ResultBuffer buffer;
  json::Writer w(buffer);
  // JSON has no infinity, so the area is expected as null.
  write_panel(w, Panel{3.0, {{{0, 0}, {1, 0}, {1, 1}}}, std::numeric_limits<double>::infinity(),
                           PanelStatus::Unsupported});
  EXPECT_EQ(buffer.view(),
            R"({"elevation":3.0,"rings":[[[0.0,0.0],[1.0,0.0],[1.0,1.0]]],"area":null,"status":"unsupported"})");
}

}  // namespace
}  // namespace velmo::floor
