/*
 * Checks the rows that a compare request returns: which elements are matched, which differences
 * are reported and how they are written. Requests are built from the helpers in request_text.h and
 * sent through the exported function by run. Some tests compare the answer as text, while
 * run_value parses it again for those that look at single members. The tables of field and shape
 * differences go through diffs, which reduces one pair of elements to the text of its differences.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "request_text.h"
#include "text_export/frame.h"
#include "text_export/json_value.h"
#include "velmo_core.h"

namespace velmo::model_changes {
namespace {

using testing::run;

using testing::compare_request;
using testing::element;
using testing::Members;

// Meant for requests that succeed: for a refused one run gives "(null)", which is not JSON.
json::Value run_value(const std::string& request) {
  const std::string text = run(request);
  return parse_json(text.c_str(), json::DepthRule::EveryLevel, json::read_value);
}

// The diffs of the one row that comparing `before` with `after` (both elements of uid "u") gives,
// as compact text; "none" when the pair gives no row.
std::string diffs(Members before, Members after) {
  // Both elements keep the default uid "u" unless a case replaces it, so they are matched and give
  // at most one row.
  const json::Value result =
      run_value(compare_request(element(before), element(after)));
  const json::Array& rows = result.find("rows")->as_array();
  // No row is told apart from a row with an empty diffs list, which would give "[]".
  if (rows.empty()) return "none";
  json::ResultBuffer buffer;
  json::Writer w(buffer);
  json::write_value(w, *rows.at(0).find("diffs"));
  return std::string(buffer.view());
}

// A space follows each pair, the last one included, so expected texts end in a space and an answer
// without rows gives an empty text.
std::string uids_and_statuses(const json::Value& result) {
  std::string out;
  for (const json::Value& row : result.find("rows")->as_array())
    out += row.find("uid")->as_string() + ":" + row.find("status")->as_string() + " ";
  return out;
}

// Compares the whole answer byte for byte, so it also fixes the order of the members, which is
// alphabetical. Equal Type and Length values give no entry in diffs. The level of the row is that
// of the after element, L2, and unavailable is 1 because only the before element has profiles.
TEST(Compare, WholeRowAsWritten) {
  EXPECT_EQ(run(compare_request(
                element({{"meta", R"({"Level":"L1","Type":"T"})"}, {"lengths", R"({"Length":1})"},
                         {"profiles", "[]"}, {"mesh", "[[0,0,0]]"}}),
                element({{"meta", R"({"Level":"L2","Type":"T"})"}, {"lengths", R"({"Length":1})"},
                         {"bounds", "[0,0,0,1,1,1]"}}))),
            R"({"rows":[{"afterLevel":"L2","beforeLevel":"L1","cat":"c","diffs":[{"after":"L2",)"
            R"("before":"L1","field":"Level","unit":""}],"geometryUnavailable":true,"hasAfter":true,)"
            R"("hasBefore":true,"id":"1","kind":"k","level":"L2","status":"Modified","type":"T",)"
            R"("uid":"u"}],"unavailable":1})");
}

// Lists that stand before "action" are read after it from their place in the text: every form of
// one request gives the same result.
TEST(Compare, EveryFormOfARequestGivesOneResult) {
  const std::string before = element({{"uid", R"("p")"}, {"meta", R"({"Type":"A"})"}, {"lengths", R"({"L":1})"}}) +
                             "," + element({{"uid", R"("q")"}, {"position", "[1,2,3]"}});
  const std::string after = element({{"uid", R"("p")"}, {"meta", R"({"Type":"B"})"}, {"lengths", R"({"L":2})"}}) +
                            "," + element({{"uid", R"("r")"}, {"position", "[4,5,6]"}});
  const std::string lists[] = {"[" + before + "]", "[" + after + "]"};
  // The usual form, with the action first, is the reference for the others.
  const std::string expected = run(compare_request(before, after));
  // Without this check, forms that were all refused would agree on "(null)" and pass.
  ASSERT_NE(expected, "(null)");
  // Makes sure the reference holds a real difference, so that agreement between the forms means
  // something.
  EXPECT_NE(expected.find(R"("field":"Type")"), std::string::npos);
  // Between them the forms put the action last, in the middle and first, swap the two lists, and
  // add extra members around them.
  const std::string forms[] = {
      R"({"x":[1,"s"],"before":)" + lists[0] + R"(,"y":"t","after":)" + lists[1] + R"(,"action":"compare"})",
      R"({"after":)" + lists[1] + R"(,"action":"compare","before":)" + lists[0] + "}",
      R"(["compare",)" + lists[0] + "," + lists[1] + "]",
  };
  for (const std::string& form : forms) EXPECT_EQ(run(form), expected) << form;
}

TEST(Compare, RowOrderAndDuplicateUids) {
  // An element with the given uid and a length L; two calls differing only in L give a modified
  // pair.
  auto el = [](const char* uid, const char* length) {
    return element({{"uid", std::string("\"") + uid + "\""},
                    {"lengths", std::string(R"({"L":)") + length + "}"}});
  };
  // Added and modified rows by after uid, then deleted rows by before uid, whatever their uids.
  const json::Value rows = run_value(
      compare_request(el("a", "1") + "," + el("0", "1"), el("b", "1") + "," + el("a", "2")));
  // Here a is on both sides with L going from 1 to 2, b is new, and 0 is gone. The deleted row
  // comes last although "0" sorts before "a".
  EXPECT_EQ(uids_and_statuses(rows), "a:Modified b:Added 0:Deleted ");
  // Of one uid on one side only the last element counts.
  EXPECT_EQ(uids_and_statuses(run_value(compare_request(el("x", "1") + "," + el("x", "2"), el("x", "2")))), "");
  // The same two elements in the other order: now L = 1 comes last and counts, so it differs from
  // the 2 on the after side.
  EXPECT_EQ(uids_and_statuses(run_value(compare_request(el("x", "2") + "," + el("x", "1"), el("x", "2")))),
            "x:Modified ");
  // Uids order by their bytes: "Z" < "a" < "é".
  EXPECT_EQ(uids_and_statuses(run_value(compare_request("", el("\xC3\xA9", "1") + "," + el("a", "1") + "," + el("Z", "1")))),
            "Z:Added a:Added \xC3\xA9:Added ");
}

TEST(Compare, AddedAndDeletedRows) {
  // The uids differ, so nothing is matched and each element gives a row of its own.
  const json::Value result = run_value(compare_request(
      element({{"uid", R"("d")"}, {"meta", R"({"Level":"L"})"}, {"profiles", "[]"}, {"mesh", "[[0,0,0]]"}}),
      element({{"uid", R"("a")"}, {"bounds", "[0,0,0,1,1,1]"}, {"profiles", "[]"}})));
  const json::Array& rows = result.find("rows")->as_array();
  ASSERT_EQ(rows.size(), 2u);
  const json::Value& added = rows[0];
  // An added row lists no differences, as there is nothing to compare with; hasBefore and hasAfter
  // tell which side exists.
  EXPECT_TRUE(added.find("diffs")->as_array().empty());
  EXPECT_FALSE(added.find("hasBefore")->as_bool());
  EXPECT_TRUE(added.find("hasAfter")->as_bool());
  EXPECT_TRUE(added.find("beforeLevel")->is_null());
  EXPECT_TRUE(added.find("geometryUnavailable")->as_bool());  // empty mesh
  const json::Value& deleted = rows[1];
  // With no after element, the level is taken from the before element.
  EXPECT_EQ(deleted.find("level")->as_string(), "L");
  EXPECT_TRUE(deleted.find("afterLevel")->is_null());
  EXPECT_TRUE(deleted.find("hasBefore")->as_bool());
  // The deleted element has a mesh vertex, so its geometry is available even though it has no
  // bounds.
  EXPECT_FALSE(deleted.find("geometryUnavailable")->as_bool());
  EXPECT_EQ(result.find("unavailable")->as_number(), 0);  // only matched pairs count
}

TEST(Compare, UnavailableCountsMatchedPairsWithoutProfiles) {
  // An empty profile list counts as profiles being present; only a missing one makes a pair
  // unavailable.
  const std::string with = element({{"profiles", "[]"}});
  const std::string without = element();
  for (const auto& [b, a, count] : {std::tuple{with, with, 0}, {with, without, 1}, {without, with, 1},
                                    {without, without, 1}}) {
    const json::Value result = run_value(compare_request(b, a));
    // A pair counts once, whether one side or both lack profiles. It counts even without a row, so
    // this number cannot be worked out from the rows.
    EXPECT_EQ(result.find("unavailable")->as_number(), count);
    EXPECT_TRUE(result.find("rows")->as_array().empty());  // no differences, no row
  }
}

// One pair of elements, given as changes to the default element, with the exact text that diffs
// must return for it.
struct DiffCase {
  const char* name;
  // An initializer_list does not own its pairs. They live as long as the cases array that is
  // brace-initialised with them, so a DiffCase must not be copied out of that scope, for instance
  // into a returned vector.
  Members before;
  Members after;
  const char* diffs;
};

TEST(Compare, FieldDifferences) {
  // Lengths and positions come in feet and are reported in mm (1.0 gives 304.8); angles come in
  // radians and are reported in degrees. The limits, 1 mm and 0.1 degree, still count as equal,
  // which the pairs of neighbouring doubles pin down. A value that overflows is written as null. A
  // length on one side is a difference, a position on one side is not. A changed _type or _level
  // is reported under Type or Level, with a suffix on the after text if the displayed texts are
  // equal.
  const DiffCase cases[] = {
      {"length within 1 mm", {{"lengths", R"({"L":0.0})"}}, {{"lengths", R"({"L":0.0032808398950131233})"}}, "none"},
      {"length one double beyond 1 mm", {{"lengths", R"({"L":0.0})"}},
       {{"lengths", R"({"L":0.0032808398950131237})"}},
       R"([{"after":1.0000000000000002,"before":0.0,"field":"L","unit":"mm"}])"},
      {"length reported in mm", {{"lengths", R"({"L":0.0})"}}, {{"lengths", R"({"L":1.0})"}},
       R"([{"after":304.8,"before":0.0,"field":"L","unit":"mm"}])"},
      {"lengths written with long exponents and leading zeros",
       {{"lengths", "{\"L\":0." + std::string(400, '0') + "1}"}}, {{"lengths", R"({"L":1e20})"}},
       R"([{"after":3.048e+22,"before":0.0,"field":"L","unit":"mm"}])"},
      {"length on one side", {}, {{"lengths", R"({"L":1.0})"}},
       R"([{"after":304.8,"before":null,"field":"L","unit":"mm"}])"},
      {"lengths overflowing: a difference reported as null", {{"lengths", R"({"L":1.7e308})"}},
       {{"lengths", R"({"L":-1.7e308})"}}, R"([{"after":null,"before":null,"field":"L","unit":"mm"}])"},
      {"angle a full turn apart", {{"angles", R"({"A":0.0})"}}, {{"angles", R"({"A":6.283185307179586})"}}, "none"},
      {"angle at the 0.1 degree boundary", {{"angles", R"({"A":0.001745329251994443})"}},
       {{"angles", R"({"A":0})"}}, "none"},
      {"angle one double beyond it", {{"angles", R"({"A":0.0017453292519944432})"}},
       {{"angles", R"({"A":0})"}},
       R"([{"after":0.0,"before":0.10000000000000651,"field":"A","unit":"deg"}])"},
      {"angle raw values reported", {{"angles", R"({"A":0.0})"}}, {{"angles", R"({"A":0.002})"}},
       R"([{"after":0.11459155902616465,"before":0.0,"field":"A","unit":"deg"}])"},
      {"angles overflowing: NaN is no difference", {{"angles", R"({"A":1.7e308})"}},
       {{"angles", R"({"A":-1.7e308})"}}, "none"},
      {"position exactly 1 mm away", {{"position", "[0,0,0]"}}, {{"position", "[0,0,0.0032808398950131233]"}}, "none"},
      {"position on one side", {{"position", "[0,0,0]"}}, {}, "none"},
      {"position reported in mm", {{"position", "[0,0,0]"}}, {{"position", "[1,0,0]"}},
       R"([{"after":[304.8,0.0,0.0],"before":[0.0,0.0,0.0],"field":"Position","unit":"mm"}])"},
      {"position overflowing", {{"position", "[1.7e308,0,0]"}}, {{"position", "[-1.7e308,0,0]"}},
       R"([{"after":[null,0.0,0.0],"before":[null,0.0,0.0],"field":"Position","unit":"mm"}])"},
      {"underscore key not reported", {{"meta", R"({"_x":"1"})"}}, {{"meta", R"({"_x":"2"})"}}, "none"},
      {"empty key reported", {{"meta", R"({"":"1"})"}}, {{"meta", R"({"":"2"})"}},
       R"([{"after":"2","before":"1","field":"","unit":""}])"},
      {"reference differs, display equal", {{"meta", R"({"_type":"1","Type":"W1"})"}},
       {{"meta", R"({"_type":"2","Type":"W1"})"}},
       R"x([{"after":"W1 (different reference)","before":"W1","field":"Type","unit":""}])x"},
      {"reference differs, display absent", {{"meta", R"({"_level":"1"})"}}, {{"meta", "{}"}},
       R"x([{"after":" (different reference)","before":"","field":"Level","unit":""}])x"},
      {"reference and display differ", {{"meta", R"({"_type":"1","Type":"W1"})"}},
       {{"meta", R"({"_type":"2","Type":"W2"})"}},
       R"([{"after":"W2","before":"W1","field":"Type","unit":""}])"},
      {"report order: meta keys of before, then after's own, then lengths, angles, position",
       {{"meta", R"({"Type":"A","b":"1"})"}, {"lengths", R"({"L":0})"}, {"angles", R"({"A":0})"},
        {"position", "[0,0,0]"}},
       {{"meta", R"({"a":"1","Type":"B","b":"2"})"}, {"lengths", R"({"L":1})"}, {"angles", R"({"A":1})"},
        {"position", "[0,0,1]"}},
       R"([{"after":"B","before":"A","field":"Type","unit":""},{"after":"2","before":"1","field":"b","unit":""},)"
       R"({"after":"1","before":null,"field":"a","unit":""},{"after":304.8,"before":0.0,"field":"L","unit":"mm"},)"
       R"({"after":57.29577951308232,"before":0.0,"field":"A","unit":"deg"},)"
       R"({"after":[0.0,0.0,304.8],"before":[0.0,0.0,0.0],"field":"Position","unit":"mm"}])"},
      {"meta keys in byte order, non-ASCII last, last member wins",
       {{"meta", "{\"\xC3\xA9\":\"1\",\"z\":\"1\",\"a\":\"1\",\"Z\":\"1\"}"}},
       {{"meta", "{\"\xC3\xA9\":\"2\",\"z\":\"2\",\"a\":\"1\",\"a\":\"2\",\"Z\":\"2\"}"}},
       "[{\"after\":\"2\",\"before\":\"1\",\"field\":\"Z\",\"unit\":\"\"},"
       "{\"after\":\"2\",\"before\":\"1\",\"field\":\"a\",\"unit\":\"\"},"
       "{\"after\":\"2\",\"before\":\"1\",\"field\":\"z\",\"unit\":\"\"},"
       "{\"after\":\"2\",\"before\":\"1\",\"field\":\"\xC3\xA9\",\"unit\":\"\"}]"},
  };
  // The comparison is on text, so the order of the entries and the spelling of numbers, such as
  // 0.0 for zero, count too.
  for (const DiffCase& c : cases) EXPECT_EQ(diffs(c.before, c.after), c.diffs) << c.name;
}

// Maps longer than the short ones most records hold keep the same rules: byte order of keys, and
// the last of a repeated member wins.
TEST(Compare, LongMapsKeepTheirOrderAndLastMembers) {
  std::string before = "{", after = "{";
  // Keys are written from k39 down to k00, the reverse of the order in which they must be
  // reported.
  for (int k = 39; k >= 0; --k) {
    // Two digits for each number make byte order agree with numeric order; k7 would sort after
    // k39.
    const std::string key = "\"k" + std::to_string(k / 10) + std::to_string(k % 10) + "\":";
    // Each member ends in a comma, which is valid only because further members are appended after
    // the loop.
    before += key + "\"1\",";
    after += key + (k == 7 ? "\"2\"," : "\"1\",");
  }
  before += R"("k03":"9"})";
  // Repeats three keys. k07 was 2 but ends as 1, like the before side; k03 ends as 9 on both
  // sides; k31 goes from 1 to 3 and is the one difference left.
  after += R"("k07":"1","k31":"3","k03":"9"})";
  EXPECT_EQ(diffs({{"meta", before}}, {{"meta", after}}),
            R"([{"after":"3","before":"1","field":"k31","unit":""}])");
}

// Joins loops that are already JSON into an array; a size above 1 means that something follows the
// opening bracket, so a comma is due.
std::string profiles(const std::vector<std::string>& loops) {
  std::string out = "[";
  for (const std::string& l : loops) out += (out.size() > 1 ? "," : "") + l;
  return out + "]";
}
// The next two squares visit the same four corners, one starting at the third point and the other
// going round the opposite way.
const std::string SQUARE = R"({"closed":true,"points":[[0,0,0],[1,0,0],[1,1,0],[0,1,0]]})";
const std::string SQUARE_FROM_THIRD = R"({"closed":true,"points":[[1,1,0],[0,1,0],[0,0,0],[1,0,0]]})";
const std::string SQUARE_REVERSED = R"({"closed":true,"points":[[0,0,0],[0,1,0],[1,1,0],[1,0,0]]})";
const std::string CHAIN = R"({"closed":false,"points":[[0,0,0],[1,0,0],[2,1,0]]})";
const std::string CHAIN_REVERSED = R"({"closed":false,"points":[[2,1,0],[1,0,0],[0,0,0]]})";
// For an open chain the ends matter: this one has the points of CHAIN but runs from (1,0,0) to
// (0,0,0), so it is another shape.
const std::string CHAIN_ROTATED = R"({"closed":false,"points":[[1,0,0],[2,1,0],[0,0,0]]})";
const std::string CHAIN_AS_LOOP = R"({"closed":true,"points":[[0,0,0],[1,0,0],[2,1,0]]})";
// An open profile of one point on the x axis. std::to_string keeps six decimals, which is enough
// for the values used here; a much smaller x would become zero.
std::string dot(double x) {
  return R"({"closed":false,"points":[[)" + std::to_string(x) + ",0,0]]}";
}
// A shape difference carries fixed texts and no measurements, so every mismatch of profiles gives
// this same entry.
const char* const SHAPE = R"([{"after":"Changed profile","before":"Baseline profile","field":"Shape","unit":""}])";

TEST(Compare, ShapeMatching) {
  // Points match within 1 mm, about 0.00328 ft, so a shift of 0.004 ft is a change. In the swap
  // case the dot at 0.0015 is within reach of both 0.0 and 0.003, but the one at -0.0015 is 0.0045
  // from the latter. In the last case points are compared relative to position and frame: (10,6,1)
  // less (10,5,1) is (0,1,0), and turned back a quarter it is (1,0,0), the square's second corner.
  // The changed frame is not itself reported.
  const DiffCase cases[] = {
      {"closed loop from another corner", {{"profiles", profiles({SQUARE})}}, {{"profiles", profiles({SQUARE_FROM_THIRD})}}, "none"},
      {"closed loop reversed", {{"profiles", profiles({SQUARE})}}, {{"profiles", profiles({SQUARE_REVERSED})}}, "none"},
      {"open chain reversed", {{"profiles", profiles({CHAIN})}}, {{"profiles", profiles({CHAIN_REVERSED})}}, "none"},
      {"open chain rotated", {{"profiles", profiles({CHAIN})}}, {{"profiles", profiles({CHAIN_ROTATED})}}, SHAPE},
      {"open against closed", {{"profiles", profiles({CHAIN})}}, {{"profiles", profiles({CHAIN_AS_LOOP})}}, SHAPE},
      {"profiles in another order", {{"profiles", profiles({SQUARE, CHAIN})}},
       {{"profiles", profiles({CHAIN_REVERSED, SQUARE_FROM_THIRD})}}, "none"},
      {"one candidate serves one profile only", {{"profiles", profiles({SQUARE, SQUARE})}},
       {{"profiles", profiles({SQUARE, CHAIN})}}, SHAPE},
      // After the square's match the last candidate moves to the front: the first dot then meets
      // the far candidate and leaves the near one for the second dot, which only the near one fits.
      {"swap removal of a matched candidate",
       {{"profiles", profiles({SQUARE, dot(0.0015), dot(-0.0015)})}},
       {{"profiles", profiles({SQUARE, dot(0.0), dot(0.003)})}}, "none"},
      {"lists of different lengths", {{"profiles", profiles({SQUARE})}}, {{"profiles", profiles({SQUARE, SQUARE})}}, SHAPE},
      {"two empty lists", {{"profiles", "[]"}}, {{"profiles", "[]"}}, "none"},
      {"profiles on one side only", {{"profiles", profiles({SQUARE})}}, {}, "none"},
      {"a point moved by more than 1 mm", {{"profiles", profiles({SQUARE})}},
       {{"profiles", R"([{"closed":true,"points":[[0,0,0],[1,0,0],[1,1,0],[0,1.004,0]]}])"}}, SHAPE},
      // Moved by (10, 5, 1) and turned a quarter: same local shape, so only the position differs.
      {"moved and rotated as a whole",
       {{"position", "[0,0,0]"}, {"frame", "0"}, {"profiles", profiles({SQUARE})}},
       {{"position", "[10,5,1]"}, {"frame", "1.5707963267948966"},
        {"profiles", R"([{"closed":true,"points":[[10,5,1],[10,6,1],[9,6,1],[9,5,1]]}])"}},
       R"([{"after":[3048.0,1524.0,304.8],"before":[0.0,0.0,0.0],"field":"Position","unit":"mm"}])"},
  };
  for (const DiffCase& c : cases) EXPECT_EQ(diffs(c.before, c.after), c.diffs) << c.name;
}

}  // namespace
}  // namespace velmo::model_changes
