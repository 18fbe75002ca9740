/*
 * Checks which JSON texts read_request accepts as a compare or scene request, and what the
 * accepted records hold. Tables of texts pass through reads, which turns a json::ReadError into
 * false, so a row needs just a text and a verdict. Other tests look into the parsed records, and
 * the exported velmo_changes_request is checked to answer NULL where reading fails. The texts come
 * from the helpers in request_text.h, which start from a valid element and change single members.
 */
#include <gtest/gtest.h>

#include <string>

#include "model_changes/change_request.h"
#include "request_text.h"
#include "velmo_core.h"

namespace velmo::model_changes {
namespace {

using testing::compare_request;
using testing::element;

// Puts the text into the before list of a scene request as it stands, so it must be valid JSON for
// the rest of the request to matter.
std::string scene(const std::string& before) {
  return R"({"action":"scene","before":[)" + before + R"(],"after":[]})";
}
// Gives arrays inside one another: nested(2) is [[]]. The innermost is empty.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

struct Case {
  const char* name;
  std::string text;
  bool reads;
};

// Only json::ReadError counts as a refusal; an exception of another type escapes and fails the
// test.
bool reads(const std::string& text) {
  try {
    read_request(text.c_str());
    return true;
  } catch (const json::ReadError&) {
    return false;
  }
}

TEST(ChangeRequest, EnvelopeForms) {
  // The object form takes its members in any order, but action, before and after must each stand
  // there once, with exact case. The array form needs exactly three items in the order action,
  // before, after. Ignored members are still parsed: the outer object is level 1, so nested(126)
  // reaches the permitted 127 levels and nested(127) goes one too far. A number there may
  // underflow but not overflow: 300 ones are about 1.1e299, and times 1e30 they pass the largest
  // double, near 1.8e308.
  const Case cases[] = {
      {"action first", R"({"action":"compare","before":[],"after":[]})", true},
      {"action last", R"({"before":[],"after":[],"action":"compare"})", true},
      {"action between", R"({"before":[],"action":"scene","after":[]})", true},
      {"array form", R"(["scene",[],[]])", true},
      {"array form, escaped action", R"(["comp\u0061re",[],[]])", true},
      {"array of four", R"(["compare",[],[],[]])", false},
      {"array of two", R"(["compare",[]])", false},
      {"array of one", R"(["compare"])", false},
      {"empty array", "[]", false},
      {"capitalised action", R"({"action":"Compare","before":[],"after":[]})", false},
      {"action as number", R"({"action":1,"before":[],"after":[]})", false},
      {"action as null", R"({"action":null,"before":[],"after":[]})", false},
      {"two equal actions", R"({"action":"compare","action":"compare","before":[],"after":[]})", false},
      {"no action", R"({"before":[],"after":[]})", false},
      {"repeated before", R"({"action":"compare","before":[],"before":[],"after":[]})", false},
      {"repeated after", R"({"action":"compare","before":[],"after":[],"after":[]})", false},
      {"no before", R"({"action":"compare","after":[]})", false},
      {"no after", R"({"action":"compare","before":[]})", false},
      {"lists under other case", R"({"action":"compare","Before":[],"After":[]})", false},
      {"extra members, any value, repeated",
       R"({"x":{"y":[1,null,true,"s"]},"action":"compare","before":[],"x":null,"after":[]})", true},
      {"before null", R"({"action":"compare","before":null,"after":[]})", false},
      {"before an object", R"({"action":"compare","before":{},"after":[]})", false},
      {"string root", R"("compare")", false},
      {"number root", "1", false},
      {"null root", "null", false},
      {"trailing white space", compare_request("") + " \t\r\n", true},
      {"trailing value", compare_request("") + " {}", false},
      {"127 levels, the outermost counting",
       R"({"action":"compare","before":[],"after":[],"x":)" + nested(126) + "}", true},
      {"128 levels in an ignored member",
       R"({"action":"compare","before":[],"after":[],"x":)" + nested(127) + "}", false},
      {"too large a number in an ignored member",
       R"({"action":"compare","before":[],"after":[],"x":[1e400]})", false},
      {"too small a number in an ignored member",
       R"({"action":"compare","before":[],"after":[],"x":[1e-400]})", true},
      // Numbers far outside the double range in long forms, which a fast conversion mishandles.
      {"tiny number with 400 leading zeros",
       R"({"action":"compare","before":[],"after":[],"x":[0.)" + std::string(400, '0') + "1]}", true},
      {"tiny number with a long mantissa",
       R"({"action":"compare","before":[],"after":[],"x":[1.)" + std::string(100, '1') + "e-400]}", true},
      {"300 digits times 1e30 is too large",
       R"({"action":"compare","before":[],"after":[],"x":[)" + std::string(300, '1') + "e30]}", false},
      {"309 digits times 1e19 is too large",
       R"({"action":"compare","before":[],"after":[],"x":[)" + std::string(309, '1') + "e19]}", false},
  };
  // The text is printed with the name, because many rows differ in a single character.
  for (const Case& c : cases) EXPECT_EQ(reads(c.text), c.reads) << c.name << ": " << c.text;
}

TEST(ChangeRequest, ElementRecords) {
  // The array form has no keys, so position decides: uid, id, cat, kind, meta, lengths, angles,
  // position, frame, profiles, bounds, mesh. The profile and the vertex inside it are arrays too.
  const std::string twelve =
      R"(["u","1","c","k",{"b":"x"},{"L":1},{"A":0},[1,2,3],0,[[true,[]]],[0,0,0,1,1,1],[[0,0,0]]])";
  // position, profiles and bounds may be missing or null; in the array form they still need their
  // place, so eleven items are refused. A named field given twice is refused even if the values
  // agree or the first is null, whereas a repeated key inside meta is accepted. In calls of
  // element an empty value leaves the default member out, and the raw text comes after the
  // defaults, which is how the second uid gets in. Keys are matched after unescaping and by exact
  // case, so UID is merely an extra member.
  const Case cases[] = {
      {"optional fields missing", compare_request(element()), true},
      {"optional fields null", compare_request(element({}, R"("position":null,"profiles":null,"bounds":null)")), true},
      {"every field given",
       compare_request(element({}, R"("position":[1,2,3],"profiles":[{"closed":false,"points":[[1,2,3]]}],)"
                       R"("bounds":[0,0,0,1,1,1])")),
       true},
      {"array of twelve", compare_request(twelve), true},
      {"array of eleven", compare_request(R"(["u","1","c","k",{},{},{},null,0,null,null])"), false},
      {"array of thirteen", compare_request(R"(["u","1","c","k",{},{},{},null,0,null,null,[],null])"), false},
      {"mesh missing", compare_request(element({{"mesh", ""}})), false},
      {"meta missing", compare_request(element({{"meta", ""}})), false},
      {"lengths missing", compare_request(element({{"lengths", ""}})), false},
      {"frame missing", compare_request(element({{"frame", ""}})), false},
      {"uid missing", compare_request(element({{"uid", ""}})), false},
      {"mesh null", compare_request(element({{"mesh", R"(null)"}})), false},
      {"meta null", compare_request(element({{"meta", R"(null)"}})), false},
      {"frame null", compare_request(element({{"frame", R"(null)"}})), false},
      {"frame as string", compare_request(element({{"frame", R"("0")"}})), false},
      {"frame as 0e0", compare_request(element({{"frame", R"(0e0)"}})), true},
      {"uid twice, same value", compare_request(element({}, R"("uid":"u")")), false},
      {"position null, then given", compare_request(element({}, R"("position":null,"position":[1,2,3])")), false},
      {"meta key twice", compare_request(element({{"meta", R"({"Level":"1","Level":"2"})"}})), true},
      {"meta value number", compare_request(element({{"meta", R"({"a":1})"}})), false},
      {"meta value null", compare_request(element({{"meta", R"({"a":null})"}})), false},
      {"meta as array", compare_request(element({{"meta", R"([])"}})), false},
      {"length as string", compare_request(element({{"lengths", R"({"a":"1"})"}})), false},
      {"angle null", compare_request(element({{"angles", R"({"a":null})"}})), false},
      {"uid as number", compare_request(element({{"uid", R"(7)"}})), false},
      {"position of two", compare_request(element({}, R"("position":[1,2])")), false},
      {"position of four", compare_request(element({}, R"("position":[1,2,3,4])")), false},
      {"position with null", compare_request(element({}, R"("position":[1,2,null])")), false},
      {"bounds of five", compare_request(element({}, R"("bounds":[0,0,0,1,1])")), false},
      {"bounds of seven", compare_request(element({}, R"("bounds":[0,0,0,1,1,1,1])")), false},
      {"mesh vertex of two", compare_request(element({{"mesh", R"([[0,0]])"}})), false},
      {"profiles empty", compare_request(element({}, R"("profiles":[])")), true},
      {"profile as array", compare_request(element({}, R"("profiles":[[true,[[0,0,0]]]])")), true},
      {"profile array of one", compare_request(element({}, R"("profiles":[[true]])")), false},
      {"profile closed as 1", compare_request(element({}, R"("profiles":[{"closed":1,"points":[]}])")), false},
      {"profile closed null", compare_request(element({}, R"("profiles":[{"closed":null,"points":[]}])")), false},
      {"profile without points", compare_request(element({}, R"("profiles":[{"closed":true}])")), false},
      {"bad point deep in a profile",
       compare_request(element({}, R"("profiles":[{"closed":true,"points":[[0,0,0],[0,0]]}])")), false},
      {"key in capitals is extra, uid then missing",
       compare_request(element({{"uid", ""}, {"UID", R"("u")"}})), false},
      {"escaped key names the field",
       compare_request(element({{"uid", ""}, {"\\u0075id", R"("u")"}})), true},
      {"extra keys with any value",
       compare_request(element({}, R"("x":{"y":[[1]]},"x":null,"z":[1,[2,[3]]])")), true},
      {"null in the list", compare_request("null"), false},
      {"number in the list", compare_request("1"), false},
      {"string in the list", compare_request(R"("u")"), false},
      {"mesh item in a compare list", compare_request(R"({"uid":"u","status":"s","mesh":[]})"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(reads(c.text), c.reads) << c.name << ": " << c.text;
}

TEST(ChangeRequest, MeshItemRecords) {
  // A scene item holds uid, status, mesh and bounds, in that order as an array. Only bounds may be
  // left out of the object form, while the array keeps a null in its place. An ordinary element
  // fails for want of a status; given one it reads, since its further members are ignored.
  const Case cases[] = {
      {"array of four", scene(R"(["u","s",[[0,0,0]],null])"), true},
      {"array of three", scene(R"(["u","s",[]])"), false},
      {"object without bounds", scene(R"({"uid":"u","status":"s","mesh":[]})"), true},
      {"object with bounds", scene(R"({"uid":"u","status":"s","mesh":[],"bounds":[0,0,0,1,1,1]})"), true},
      {"object without status", scene(R"({"uid":"u","mesh":[]})"), false},
      {"mesh null", scene(R"({"uid":"u","status":"s","mesh":null})"), false},
      {"element in a scene list", scene(element()), false},
      {"element with a status", scene(element({}, R"("status":"s")")), true},
  };
  for (const Case& c : cases) EXPECT_EQ(reads(c.text), c.reads) << c.name << ": " << c.text;
}

TEST(ChangeRequest, RecordsHoldTheirFields) {
  // The before element is in object form and the after element in array form, so both ways of
  // filling a record are checked on their contents.
  const Request request = read_request(
      compare_request(element({}, R"("position":[1,2,3],"bounds":[0,0,0,1,1,1],"profiles":[])"),
              R"(["v","2","c","k",{"b":"1","a":"2","b":"3"},{"L":2},{},null,1.5,null,null,[[1,2,3]]])")
          .c_str());
  // std::get throws if the request was read as another kind. The reference points into request,
  // which must outlive it.
  const auto& c = std::get<CompareRequest>(request);
  // The sizes are asserted, not just expected, because the lines below index the lists.
  ASSERT_EQ(c.before.size(), 1u);
  ASSERT_EQ(c.after.size(), 1u);
  const Element& b = c.before[0];
  const Element& a = c.after[0];
  EXPECT_EQ(b.position->z, 3.0);
  // An empty list that was given stays distinct from an absent one: the optional is set and its
  // list is empty.
  EXPECT_TRUE(b.profiles && b.profiles->empty());
  EXPECT_TRUE(b.bounds);
  EXPECT_FALSE(a.position || a.profiles || a.bounds);
  EXPECT_EQ(a.frame, 1.5);
  // The text gives b, a, b; the map holds two entries in key order, a = 2 and b = 3.
  ASSERT_EQ(a.meta.entries().size(), 2u);
  EXPECT_EQ(a.meta.entries()[0].first, "a");
  EXPECT_EQ(a.meta.entries()[1].second, "3");  // the last "b" wins
  EXPECT_EQ(a.mesh.size(), 1u);
}

// The export refuses what the reader refuses, including nesting far beyond the limit, which must
// not exhaust the stack.
TEST(ChangeRequest, ExportResults) {
  EXPECT_EQ(velmo_changes_request(nullptr), nullptr);
  // The caller owns the returned text and gives it back through velmo_changes_free, after its last
  // use.
  char* empty = velmo_changes_request(R"({"action":"compare","before":[],"after":[]})");
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, R"({"rows":[],"unavailable":0})");
  velmo_changes_free(empty);
  // The three deep texts put the nesting in different places, an ignored member, a request list
  // and an item's mesh, since each may be read by different code.
  const std::string deep = R"({"action":"compare","before":[],"after":[],"x":)" + nested(100000) + "}";
  EXPECT_EQ(velmo_changes_request(deep.c_str()), nullptr);
  const std::string deep_list = R"(["compare",)" + nested(100000) + ",[]]";
  EXPECT_EQ(velmo_changes_request(deep_list.c_str()), nullptr);
  const std::string deep_mesh = R"(["scene",[{"uid":"u","status":"s","mesh":)" + nested(100000) + "}],[]]";
  EXPECT_EQ(velmo_changes_request(deep_mesh.c_str()), nullptr);
}

// Lists long enough to be tokenised in many batches read the same wherever "action" stands.
TEST(ChangeRequest, LongListsBeforeTheAction) {
  std::string before, after;
  for (int i = 0; i < 3000; ++i) {
    // Values passed to element are raw JSON, so the uid must bring its own quotes.
    const std::string uid = "\"u" + std::to_string(i) + '"';
    before += (i ? "," : "") + element({{"uid", uid}});
    // Each frame equals its index, so a lost, repeated or shifted element would show in the last
    // one.
    after += (i ? "," : "") + element({{"uid", uid}, {"frame", std::to_string(i)}});
  }
  const std::string lists = R"("before":[)" + before + R"(],"after":[)" + after + "]";
  // In the second text both lists stand before the action, so they are met before it is known
  // which kind of record they hold.
  for (const std::string& text : {R"({"action":"compare",)" + lists + "}",
                                  "{" + lists + R"(,"action":"compare"})"}) {
    const Request request = read_request(text.c_str());
    const auto& compare = std::get<CompareRequest>(request);
    ASSERT_EQ(compare.before.size(), 3000u);
    ASSERT_EQ(compare.after.size(), 3000u);
    // The last elements are checked because a mistake at a batch boundary would carry through to
    // the end of the list.
    EXPECT_EQ(compare.before.back().uid, "u2999");
    EXPECT_EQ(compare.after.back().frame, 2999.0);
  }
}

}  // namespace
}  // namespace velmo::model_changes
