/*
 * Tests the framing plan, which sorts beams into levels by elevation and lists, for each level,
 * the columns that cut it and the unsupported segments near it. The helpers build request text and
 * the matching expected text, so a test compares whole strings. Calls go through the C entry
 * point, and Text owns the returned buffer. A null answer becomes the word NULL, which cannot be
 * mistaken for a plan because plans are JSON arrays.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "velmo_core.h"

namespace {

// Gives the buffer back through the library's own release function instead of delete, and
// unique_ptr skips the call when the pointer is null.
struct Released {
  void operator()(char* text) const { velmo_floor_free(text); }
};
using Text = std::unique_ptr<char, Released>;

std::string plan(const std::string& request) {
  Text result(velmo_floor_framing_plan(request.c_str()));
  return result ? std::string(result.get()) : std::string("NULL");
}

// Numbers are passed as text so that a test controls their exact spelling, such as -0.0, and can
// put in values of the wrong type.
std::string request(const std::string& beams, const std::string& columns = "[]",
                    const std::string& unsupported = "[]", const std::string& tolerance = "0.1",
                    const std::string& epsilon = "0.01") {
  return R"({"beams":)" + beams + R"(,"columns":)" + columns + R"(,"unsupported":)" + unsupported +
         R"(,"elevation_tolerance":)" + tolerance + R"(,"epsilon":)" + epsilon + "}";
}

// A beam at `elevation` whose one polygon is the unit square moved to (x, 0).
std::string beam(const std::string& elevation, int x = 0) {
  // Three points are enough, since they already span x to x + 1 and 0 to 1, which is the extent
  // that cuts are tested against.
  const std::string a = std::to_string(x), b = std::to_string(x + 1);
  return "[" + elevation + ",[[[[" + a + ",0],[" + b + ",0],[" + b + ",1]]]]]";
}

std::string level(const std::string& elevation, const std::string& beams,
                  const std::string& cuts = "[]", const std::string& uncertain = "[]") {
  return R"({"elevation":)" + elevation + R"(,"beams":)" + beams + R"(,"cuts":)" + cuts +
         R"(,"uncertain":)" + uncertain + "}";
}

// The polygon of beam(…, x) as the plan writes it: whole numbers gain ".0", which the input does
// not have.
std::string square(int x) {
  const std::string a = std::to_string(x) + ".0", b = std::to_string(x + 1) + ".0";
  return "[[[" + a + ",0.0],[" + b + ",0.0],[" + b + ",1.0]]]";
}

TEST(FramingPlan, LevelsGroupToTheirFirstBeam) {
  // Beams are taken by rising elevation and compared with the one that opened the level. With
  // tolerance 0.1, the beams at 0.05 and 0.1 join 0.0, but 0.15 opens a new level although it is
  // only 0.05 above its neighbour. A negative tolerance separates even equal elevations, as a
  // difference of 0 exceeds -0.5. The -0.0 beam comes second in the input and still opens the
  // level, so the order tells the two zeros apart.
  const struct {
    const char* name;
    std::string beams;
    std::string tolerance;
    std::string expected;
  } cases[] = {
      {"tolerance measured to the first beam",
       "[" + beam("0.15", 3) + "," + beam("0.05", 1) + "," + beam("0.0", 0) + "," + beam("0.1", 2) + "]",
       "0.1",
       "[" + level("0.0", "[" + square(0) + "," + square(1) + "," + square(2) + "]") + "," +
           level("0.15", "[" + square(3) + "]") + "]"},
      {"equal elevations keep input order", "[" + beam("5", 2) + "," + beam("1", 0) + "," + beam("5", 1) + "]",
       "0.0",
       "[" + level("1.0", "[" + square(0) + "]") + "," + level("5.0", "[" + square(2) + "," + square(1) + "]") +
           "]"},
      {"negative tolerance: a level per beam", "[" + beam("1", 0) + "," + beam("1", 1) + "]", "-0.5",
       "[" + level("1.0", "[" + square(0) + "]") + "," + level("1.0", "[" + square(1) + "]") + "]"},
      {"+0.0 joins a level opened by -0.0", "[" + beam("0.0", 1) + "," + beam("-0.0", 0) + "]", "0",
       "[" + level("-0.0", "[" + square(0) + "," + square(1) + "]") + "]"},
      {"no beams", "[]", "0.1", "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(plan(request(c.beams, "[]", "[]", c.tolerance)), c.expected) << c.name;
}

TEST(FramingPlan, CutsAndUncertainSegments) {
  // One level at elevation 10 spanning x 0..1, y 0..1.
  const std::string beams = "[" + beam("10", 0) + "]";
  // A cut is the column's index, a height and the segment in plan. The height is the larger of the
  // elevation and the first end's z plus epsilon: 10.005 gives 10.015, 0 gives 10.0. A column's
  // height range is widened by epsilon 0.01 at both ends, so a top of 9.99 reaches the level and
  // 9.989 does not; ends 12 and 8 become 11.99 to 8.01, which is empty. Unsupported segments are
  // matched by height alone: 9.95 is beyond epsilon but within the tolerance of 0.1.
  const struct {
    const char* name;
    std::string columns;
    std::string unsupported;
    std::string cuts;
    std::string uncertain;
  } cases[] = {
      {"bottom at the level: z = elevation + epsilon", "[[0.5,0.5,10,0.5,0.5,20]]", "[]",
       "[[0,10.01,[0.5,0.5,0.5,0.5]]]", "[]"},
      {"passing through from below: z = elevation", "[[0.5,0.5,0,0.5,0.5,20]]", "[]",
       "[[0,10.0,[0.5,0.5,0.5,0.5]]]", "[]"},
      {"null entries keep their index", "[null,null,[1,1,0,2,2,20]]", "[]", "[[2,10.0,[1.0,1.0,2.0,2.0]]]",
       "[]"},
      {"touching the level rectangle at its corner", "[[1,1,0,1,1,20]]", "[]", "[[0,10.0,[1.0,1.0,1.0,1.0]]]",
       "[]"},
      {"outside in plan", "[[1.5,0,0,1.5,0,20]]", "[]", "[]", "[]"},
      {"segment ends given as is", "[[3,3,0,-1,-1,20]]", "[]", "[[0,10.0,[3.0,3.0,-1.0,-1.0]]]", "[]"},
      {"top just below the level less epsilon", "[[0.5,0.5,0,0.5,0.5,9.989]]", "[]", "[]", "[]"},
      {"top within epsilon below", "[[0.5,0.5,0,0.5,0.5,9.99]]", "[]", "[[0,10.0,[0.5,0.5,0.5,0.5]]]", "[]"},
      {"ends reversed in height: empty widened range", "[[0.5,0.5,12,0.5,0.5,8]]", "[]", "[]", "[]"},
      {"ends reversed in height: range still holds the level", "[[0.5,0.5,10.005,0.5,0.5,9.995]]", "[]",
       "[[0,10.015,[0.5,0.5,0.5,0.5]]]", "[]"},
      {"unsupported segment far away in plan is listed", "[]", "[[500,500,9.95,600,600,9.95]]", "[]",
       "[[500.0,500.0,600.0,600.0]]"},
      {"unsupported segment out of height", "[]", "[[0,0,10.2,1,1,11]]", "[]", "[]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plan(request(beams, c.columns, c.unsupported)),
              "[" + level("10.0", "[" + square(0) + "]", c.cuts, c.uncertain) + "]")
        << c.name;
}

TEST(FramingPlan, LevelWithoutPointsHasNoCutsOrSegments) {
  // Both segments pass through elevation 3, but without points the level has no extent in plan, so
  // neither list is filled.
  EXPECT_EQ(plan(request("[[3,[[],[[]]]]]", "[[0,0,0,0,0,9]]", "[[0,0,0,0,0,9]]")),
            "[" + level("3.0", "[[],[[]]]") + "]");
}

TEST(FramingPlan, CutIndexIsAPlainIntegerAndBigRequestsAreExact) {
  std::string columns = "[";
  // Every third entry is a segment, and 999 is divisible by 3, so the last index must appear in
  // the result.
  for (int i = 0; i < 1000; ++i) columns += std::string(i ? "," : "") + (i % 3 ? "null" : "[0,0,0,0,0,1]");
  columns += "]";
  const std::string result = plan(request("[" + beam("0.5") + "]", columns));
  EXPECT_NE(result.find("[999,0.5,[0.0,0.0,0.0,0.0]]"), std::string::npos);
  // Finding "999.0" would mean that the index was written as a floating-point number.
  EXPECT_EQ(result.find("999.0"), std::string::npos);
}

TEST(FramingPlan, MalformedRequestsGiveNull) {
  const std::string good = request("[" + beam("1") + "]");
  // The valid request comes first, so a NULL below is due to the changed part and not to the
  // helper's text.
  EXPECT_NE(plan(good), "NULL");
  const std::string bad[] = {
      request("[[1,[],0]]"),                          // beam of three elements
      request(R"([{"elevation":1,"polygons":[]}])"),  // beam as an object
      request("[]", "null"),                          // columns null
      request("[]", "[]", "[null]"),                  // null unsupported segment
      request("[]", "[[0,0,0,0,0]]"),                 // segment of five numbers
      R"({"beams":[],"columns":[],"unsupported":[],"elevation_tolerance":0})",
      "[[],[],[],0,0,0]",
  };
  for (const std::string& text : bad) EXPECT_EQ(plan(text), "NULL") << text;
  // The positional form is accepted when it has exactly the five fields; the last bad case has
  // six.
  EXPECT_EQ(plan("[[],[],[],0,0]"), "[]");
  EXPECT_EQ(velmo_floor_framing_plan(nullptr), nullptr);
}

}  // namespace
