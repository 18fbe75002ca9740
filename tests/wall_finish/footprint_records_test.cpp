/*
 * Pins down the JSON forms that read_footprint accepts, the values it stores, and the text
 * write_covered_spans produces.
 */
#include <gtest/gtest.h>

#include <string>

#include "read_check.h"
#include "text_export/frame.h"
#include "wall_finish/footprint_records.h"

namespace velmo::wall_finish {
namespace {

bool reads(const char* text) {
  return test::reads(text, json::DepthRule::RecordFields, read_footprint);
}

TEST(FootprintRecords, Forms) {
  // The array form is positional: path, edges, half_width. A vertex is [measure,[x,y]] and an edge
  // is a pair of points, so a wrong element count at either level must fail the whole read.
  const struct {
    const char* name;
    const char* text;
    bool reads;
  } cases[] = {
      {"object", R"({"path":[[0,[0,0]],[10,[10,0]]],"edges":[[[0,1],[10,1]]],"half_width":0.5})", true},
      {"array", R"([[[0,[0,0]]],[],0.5])", true},
      {"empty lists, extra key", R"({"x":[1],"path":[],"edges":[],"half_width":0})", true},
      {"array of two", R"([[],[]])", false},
      {"missing half_width", R"({"path":[],"edges":[]})", false},
      {"repeated path", R"({"path":[],"path":[],"edges":[],"half_width":0})", false},
      {"vertex of three", R"([[[0,[0,0],1]],[],0])", false},
      {"vertex as object", R"([[{"measure":0,"point":[0,0]}],[],0])", false},
      {"edge of one point", R"([[],[[[0,0]]],0])", false},
      {"null edge", R"([[],[null],0])", false},
      {"point of three numbers", R"([[[0,[0,0,0]]],[],0])", false},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the name identifies the row.
  for (const auto& c : cases) EXPECT_EQ(reads(c.text), c.reads) << c.name;
}

TEST(FootprintRecords, ValuesAndSpans) {
  // Keys are out of positional order here, so the values must be matched by name.
  const Footprint f = parse_json(R"({"half_width":0.25,"edges":[[[1,2],[3,4]]],"path":[[5,[6,7]]]})",
                                 json::DepthRule::RecordFields, read_footprint);
  // Stops the test before path[0] is indexed in an empty list.
  ASSERT_EQ(f.path.size(), 1u);
  EXPECT_EQ(f.path[0].measure, 5.0);
  EXPECT_EQ(f.path[0].point.y, 7.0);
  EXPECT_EQ(f.edges[0].b.x, 3.0);
  EXPECT_EQ(f.half_width, 0.25);

  json::ResultBuffer buffer;
  json::Writer w(buffer);
  // Whole numbers gain ".0", but 1e16 prints in exponent form without it.
  write_covered_spans(w, {{0, 2.5}, {4, 1e16}});
  EXPECT_EQ(buffer.view(), "[[0.0,2.5],[4.0,1e+16]]");
}

}  // namespace
}  // namespace velmo::wall_finish
