/*
 * Feeds JSON text to the reader and checks which texts it takes, which it refuses and what values
 * come out. Tables of short cases go through point lists, generic values and the Scan record,
 * while generated texts with thousands of tokens test rounding and batch reading. The depth rule
 * given to each parse decides how nesting counts: generic values are refused at 128 levels, yet a
 * record may ignore a field 200 levels deep. Small helpers turn a refusal into false, so a table
 * row needs little more than a text and the expected answer.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <cstring>
#include <memory>
#include <string>

#include "floor/floor_records.h"
#include "read_check.h"
#include "text_export/frame.h"
#include "text_export/json_value.h"

namespace velmo::json {
namespace {

// A Point list through the record reader: the smallest request that exercises numbers, arrays
// and the whole-text rules.
bool reads_points(const std::string& text) {
  return test::reads(text.c_str(), DepthRule::RecordFields, [](Reader& r) {
    std::vector<floor::Point> points;
    // The list runs its callback for each element, and the callback has to consume that element
    // from the reader.
    r.list([&] { points.push_back(json::read_point(r)); });
    return points;
  });
}

// One row of an accept-or-refuse table. The text is a std::string so that rows can be assembled
// from long runs of digits or brackets.
struct TextCase {
  const char* name;
  std::string text;
  // True when the reader should accept the text.
  bool reads;
};

TEST(JsonReader, WholeTextRules) {
  // Range is judged by value, not by digit count: 1 followed by 308 zeros is 1e308 and fits, while
  // 9 followed by 308 zeros exceeds the largest double, about 1.8e308. Too large is refused, but
  // too small reads as zero. White space means space, tab, carriage return and line feed, so a
  // form feed is refused.
  const TextCase cases[] = {
      {"plain", "[[1,2]]", true},
      {"surrounding white space", " \t\r\n[[1,2]] \t\r\n", true},
      {"empty", "", false},
      {"white space only", " \n", false},
      {"second value", "[[1,2]] []", false},
      {"trailing comment", "[[1,2]] // c", false},
      {"trailing form feed", "[[1,2]]\f", false},
      {"byte-order mark", "\xEF\xBB\xBF[[1,2]]", false},
      {"trailing comma", "[[1,2],]", false},
      {"NaN word", "[[NaN,2]]", false},
      {"Infinity word", "[[Infinity,2]]", false},
      {"point of three", "[[1,2,3]]", false},
      {"point of one", "[[1]]", false},
      {"string for number", "[[\"1\",2]]", false},
      {"null for number", "[[null,2]]", false},
      {"object for list", "{}", false},
      {"number too large", "[[1e400,2]]", false},
      {"negative number too large", "[[-1e400,2]]", false},
      {"number too small reads as zero", "[[1e-400,2]]", true},
      {"largest double", "[[1.7976931348623157e308,2]]", true},
      {"leading zero", "[[01,2]]", false},
      {"309 integer digits, still a double", "[[1" + std::string(308, '0') + ",2]]", true},
      {"309 integer digits beyond the largest double", "[[9" + std::string(308, '0') + ",2]]", false},
      {"huge number beside a malformed one", "[[1e400,2],[1.,2]]", false},
      {"leading plus", "[[+1,2]]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(reads_points(c.text), c.reads) << c.name;
}

TEST(JsonReader, NumberForms) {
  // Starts at a value no case expects, so a parse that reports success without storing a number is
  // noticed.
  double v = -1;
  for (const char* text : {"2", "2.0", "20e-1", "0.2E1", "2e0"}) {
    ASSERT_TRUE(parse_json_number(text, v)) << text;
    EXPECT_EQ(v, 2.0) << text;
  }
  // Underflow counts as success and keeps the sign. The sign bit is checked separately because
  // -0.0 == 0.0 holds.
  ASSERT_TRUE(parse_json_number("1e-400", v));
  EXPECT_EQ(v, 0.0);
  EXPECT_FALSE(std::signbit(v));
  ASSERT_TRUE(parse_json_number("-1e-400", v));
  EXPECT_TRUE(std::signbit(v));
  // Neither the leading zeros nor the exponent alone takes this below the double range; together
  // they put it under half the smallest double, so it rounds to zero.
  ASSERT_TRUE(parse_json_number("0.000000000000000000000001e-300", v));
  EXPECT_EQ(v, 0.0);
  // The smallest positive double must survive and not be flushed to zero.
  ASSERT_TRUE(parse_json_number("4.9406564584124654e-324", v));
  EXPECT_EQ(v, 5e-324);
  EXPECT_FALSE(parse_json_number("1e400", v));
  // The exponent 289 is within range by itself, but the digits in front of it carry the value past
  // the largest double.
  EXPECT_FALSE(parse_json_number("100000000000000000000e289", v));
  // Just above the largest double, 1.7976931348623157e308, and far enough that rounding would give
  // infinity.
  EXPECT_FALSE(parse_json_number("1.7976931348623159e308", v));
}

// Every form of number reads as the correctly rounded double of its text, whichever way the
// tokenizer came to it.
TEST(JsonReader, NumbersReadCorrectlyRoundedInEveryForm) {
  // The fixed seed repeats the same numbers on every run, so a failure can be reproduced.
  std::mt19937_64 random(42);
  // Makes n random digits. With leading_nonzero the first is 1 to 9, since JSON forbids integers
  // such as 01.
  auto digits = [&](int n, bool leading_nonzero) {
    std::string d;
    for (int i = 0; i < n; ++i)
      d += static_cast<char>('0' + ((i == 0 && leading_nonzero) ? 1 + random() % 9 : random() % 10));
    return d;
  };
  std::string text = "[";
  std::vector<std::string> numbers;
  for (int i = 0; i < 20000; ++i) {
    std::string n = (random() % 2) ? "-" : "";
    const int int_digits = 1 + static_cast<int>(random() % 22);
    // A single digit may be 0, as in 0.5, but a longer integer part must not start with 0.
    n += int_digits == 1 ? digits(1, false) : digits(int_digits, true);
    if (random() % 3) n += "." + digits(1 + static_cast<int>(random() % 20), false);
    if (random() % 4 == 0) {
      // Ranges from -20 to 19. A negative exponent brings its own minus sign from to_string, so
      // the optional plus is added just for the others.
      const int exponent = static_cast<int>(random() % 40) - 20;
      n += (random() % 2) ? "e" : "E";
      if (exponent >= 0 && random() % 2) n += "+";
      n += std::to_string(exponent);
    }
    numbers.push_back(n);
    text += (i ? "," : "") + n;
  }
  // Negative zero in two spellings, then the largest unsigned 64-bit integer and the number one
  // below the smallest signed one, where a path through 64-bit integers could lose the sign or
  // overflow.
  numbers.push_back("-0");
  numbers.push_back("-0.0");
  numbers.push_back("18446744073709551615");
  numbers.push_back("-9223372036854775809");
  // Adds the four numbers pushed just above to the text. The 4 must match that count, or the text
  // and the list of numbers no longer line up.
  for (std::size_t i = numbers.size() - 4; i < numbers.size(); ++i) text += "," + numbers[i];
  text += "]";
  const Value v = parse_json(text.c_str(), DepthRule::EveryLevel, read_value);
  const Array& read = v.as_array();
  ASSERT_EQ(read.size(), numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    double expected = 0;
    // std::from_chars gives the correctly rounded reference value.
    std::from_chars(numbers[i].data(), numbers[i].data() + numbers[i].size(), expected);
    // Comparing bits tells -0.0 from 0.0, which == would not.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(read[i].as_number()), std::bit_cast<std::uint64_t>(expected))
        << numbers[i];
  }
}

// Strings through the generic value reader, which takes any JSON.
bool reads_string(const char* json_string, std::string* decoded = nullptr) {
  // A ReadError alone counts as a refusal; any other exception leaves the function and fails the
  // test.
  try {
    Value v = parse_json(json_string, DepthRule::EveryLevel, read_value);
    if (decoded) *decoded = v.as_string();
    return true;
  } catch (const ReadError&) {
    return false;
  }
}

// Each text stops inside a UTF-8 sequence: E0 and E2 announce three bytes, F0 four and C3 two. The
// terminating NUL therefore stands where a continuation byte is due, and the reader must stop
// there.
TEST(JsonReader, SequenceCutShortByTheEndOfTheTextIsNotReadPast) {
  // Exactly sized heap blocks, so the sanitizer build sees any read past the terminating NUL.
  for (const char* text : {"\"ab\xE0", "\"ab\xF0\x9F", "[\"\xC3", "{\"\xE2\x82"}) {
    const std::size_t n = std::strlen(text) + 1;
    std::unique_ptr<char[]> exact(new char[n]);
    std::memcpy(exact.get(), text, n);
    EXPECT_FALSE(reads_string(exact.get())) << text;
  }
}

TEST(JsonReader, Strings) {
  const TextCase cases[] = {
      {"escapes", R"("\" \\ \/ \b \f \n \r \t \u00e9")", true},
      {"surrogate pair", R"("\ud83d\ude00")", true},
      {"lone high surrogate", R"("\ud83d")", false},
      {"high surrogate then letter", R"("\ud83dx")", false},
      {"lone low surrogate", R"("\udc00")", false},
      {"low surrogate first", R"("\ude00\ud83d")", false},
      {"unknown escape", R"("\x")", false},
      {"short u escape", R"("\u00e")", false},
      {"unescaped tab", "\"a\tb\"", false},
      {"unescaped U+001F", "\"a\x1f\"", false},
      {"DEL is fine", "\"a\x7f\"", true},
      {"raw two-byte UTF-8", "\"\xC3\xA9\"", true},
      {"raw four-byte UTF-8", "\"\xF0\x9F\x98\x80\"", true},
      {"overlong encoding", "\"\xC0\xAF\"", false},
      {"raw encoded surrogate", "\"\xED\xA0\x80\"", false},
      {"beyond U+10FFFF", "\"\xF4\x90\x80\x80\"", false},
      {"truncated sequence", "\"\xE2\x82\"", false},
      {"lone continuation byte", "\"\x80\"", false},
      {"single quotes", "'a'", false},
  };
  for (const auto& c : cases) EXPECT_EQ(reads_string(c.text.c_str()), c.reads) << c.name;

  // Strings with and without escapes decode alike (those without are not copied).
  const struct {
    const char* text;
    // A std::string can hold the NUL in the first case, whose length is therefore given: a, NUL, b
    // and a four-byte character make 7.
    std::string decoded;
  } decoded_cases[] = {
      {R"("a\u0000b\ud83d\ude00")", std::string("a\0b\xF0\x9F\x98\x80", 7)},
      {R"("plain")", "plain"},
      {R"("")", ""},
      {R"("\"abc")", "\"abc"},
      {R"("x\"abc")", "x\"abc"},
      {R"("ab\\")", "ab\\"},
      {R"("\\")", "\\"},
  };
  for (const auto& c : decoded_cases) {
    std::string decoded;
    ASSERT_TRUE(reads_string(c.text, &decoded)) << c.text;
    EXPECT_EQ(decoded, c.decoded) << c.text;
  }
}

// Wraps inner in the given number of arrays: nested(2) is [[0]].
std::string nested(int levels, const std::string& inner = "0") {
  return std::string(levels, '[') + inner + std::string(levels, ']');
}

TEST(JsonReader, NestingLimitCountsEveryLevelInBufferedValues) {
  auto reads = [](const std::string& text) {
    return test::reads(text.c_str(), DepthRule::EveryLevel, read_value);
  };
  // 127 levels is the deepest nesting accepted, and the next line shows 128 refused.
  EXPECT_TRUE(reads(nested(127)));
  EXPECT_FALSE(reads(nested(128)));
  // Refused without deep recursion, whatever the depth.
  EXPECT_FALSE(reads(nested(100000)));
  EXPECT_FALSE(reads(std::string(100000, '[')));
}

TEST(JsonReader, RecordFieldsAndIgnoredKeys) {
  // A record with the Scan's four fields: object by key, array by position.
  auto reads = [](const std::string& text) {
    return test::reads(text.c_str(), DepthRule::RecordFields, floor::read_scan);
  };
  // Holds both a depth and a number that would be refused in a value that is read. It serves to
  // show that neither matters under an ignored key.
  const std::string deep_ignored = nested(200, "1e400");
  const TextCase cases[] = {
      {"object", R"({"groups":[],"existing":[],"uncertain_floors":[],"short":0})", true},
      {"keys in any order", R"({"short":0,"existing":[],"groups":[],"uncertain_floors":[]})", true},
      {"array form", "[[],[],[],0]", true},
      {"array of three", "[[],[],[]]", false},
      {"array of five", "[[],[],[],0,0]", false},
      {"missing field", R"({"groups":[],"existing":[],"uncertain_floors":[]})", false},
      {"repeated field", R"({"groups":[],"groups":[],"existing":[],"uncertain_floors":[],"short":0})",
       false},
      {"field null", R"({"groups":null,"existing":[],"uncertain_floors":[],"short":0})", false},
      {"ignored key twice", R"({"x":1,"groups":[],"x":{"a":[1]},"existing":[],"uncertain_floors":[],"short":0})",
       true},
      {"ignored value 200 levels deep with a huge number",
       R"({"groups":[],"existing":[],"deep":)" + deep_ignored + R"(,"uncertain_floors":[],"short":0})",
       true},
      {"ignored huge number, then a field read normally",
       R"({"x":1e999,"groups":[],"existing":[],"uncertain_floors":[],"short":-12.5e-1})", true},
      {"huge number in a field", R"({"x":1,"groups":[],"existing":[],"uncertain_floors":[],"short":1e999})",
       false},
      {"key differing in case is ignored, field then missing",
       R"({"Groups":[],"existing":[],"uncertain_floors":[],"short":0})", false},
      {"escaped key names the field", R"({"gr\u006fups":[],"existing":[],"uncertain_floors":[],"short":0})",
       true},
      {"string record", R"("scan")", false},
      {"mixed forms nest", R"({"groups":[[0,[],[],[]],{"elevation":1,"beams":[],"columns":[],"uncertain":[]}],"existing":[],"uncertain_floors":[],"short":0})",
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(reads(c.text), c.reads) << c.name;
}

TEST(JsonReader, NumbersAroundAHugeIgnoredOneKeepTheirValues) {
  // The oversized numbers sit between fields that are read, so a reader that lost its place would
  // hand a neighbour's value to a field. The elevation is 1 followed by 308 zeros, which is 1e308,
  // and 5e-400 underflows to 0.
  const std::string text = R"({"short":-12.5e-1,"ignored":[1e400,"1e400",2],"groups":[{"elevation":1)" +
                           std::string(308, '0') + R"(,"beams":[],"columns":[],"uncertain":[[5,5e-400,0,0]]}],"existing":[],"uncertain_floors":[]})";
  const floor::Scan scan = parse_json(text.c_str(), DepthRule::RecordFields, floor::read_scan);
  EXPECT_EQ(scan.short_edge, -1.25);
  ASSERT_EQ(scan.groups.size(), 1u);
  EXPECT_EQ(scan.groups[0].elevation, 1e308);
  EXPECT_EQ(scan.groups[0].uncertain[0], (floor::Rectangle{5, 0, 0, 0}));
}

TEST(JsonReader, ReadObjectsKeepRepeatedKeysInTextOrder) {
  Value v = parse_json(R"({"b":1,"a\"":2,"b":3})", DepthRule::EveryLevel, read_value);
  const Object& members = v.as_object();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].key, "b");
  EXPECT_EQ(members[1].key, "a\"");
  EXPECT_EQ(members[2].key, "b");
  // With a repeated key, find returns the last value in the text: 3, not 1.
  EXPECT_EQ(v.find("b")->as_number(), 3.0);
}

// Texts of many thousand tokens, which the reader takes in batches: every string stays valid for
// the whole read, a number beyond the double range far into the text still reads as it does near
// its start, and a fault after thousands of tokens still refuses the text.
TEST(JsonReader, LongTextsReadAcrossBatches) {
  constexpr int kCount = 20000;
  std::string strings = "[";
  for (int i = 0; i < kCount; ++i) strings += (i ? "," : "") + std::string(i % 2 ? R"("v\u0041)" : R"("vA)") + std::to_string(i) + '"';
  strings += "]";
  const auto read = parse_json(strings.c_str(), DepthRule::EveryLevel, [](Reader& r) {
    // Holds views until the whole list has been read and copies them afterwards, so a view spoiled
    // by a later batch would show up in the comparison.
    std::vector<std::string_view> held;
    r.list([&] { held.push_back(r.string()); });
    return std::vector<std::string>(held.begin(), held.end());
  });
  ASSERT_EQ(read.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(read[i], "vA" + std::to_string(i)) << i;

  std::string numbers;
  for (int i = 0; i < kCount; ++i) numbers += (i ? "," : "") + std::to_string(i) + ".5";
  // The oversized number lies under a key the record does not name, after 20000 others, and b must
  // still read correctly behind it.
  const std::string huge_ignored = R"({"a":[)" + numbers + R"(],"skip":[1e400],"b":[2.5e0]})";
  auto read_a_and_b = [](Reader& r) {
    std::vector<double> a;
    double b = 0;
    // The callback receives the field's position in the name list, 0 for a and 1 for b, whatever
    // the order in the text.
    read_record(r, {"a", "b"}, [&](std::size_t i) {
      if (i == 0) r.list([&] { a.push_back(r.number()); });
      else b = r.numbers<1>()[0];
    });
    return std::pair(a, b);
  };
  const auto [a, b] = parse_json(huge_ignored.c_str(), DepthRule::RecordFields, read_a_and_b);
  ASSERT_EQ(a.size(), static_cast<std::size_t>(kCount));
  // The numbers run from 0.5 to 19999.5, which is kCount - 0.5.
  EXPECT_EQ(a.back(), kCount - 0.5);
  EXPECT_EQ(b, 2.5);
  // The same oversized number in a field that is read refuses the whole text.
  const std::string huge_read = R"({"a":[)" + numbers + R"(],"b":[1e400]})";
  EXPECT_FALSE(test::reads(huge_read.c_str(), DepthRule::RecordFields, read_a_and_b));

  // The numbers put each fault behind 20000 good values. The outer array is a level itself, so 126
  // brackets inside it reach the limit of 127 and 127 brackets pass it.
  const TextCase faults[] = {
      {"trailing comma", "[" + numbers + ",]", false},
      {"trailing value", "[" + numbers + "] 0", false},
      {"cut short", "[" + numbers, false},
      {"lone surrogate", "[" + numbers + R"(,"\uDC00"])", false},
      {"nesting at the limit", "[" + numbers + "," + std::string(126, '[') + std::string(126, ']') + "]", true},
      {"nesting past the limit", "[" + numbers + "," + std::string(127, '[') + std::string(127, ']') + "]", false},
  };
  for (const auto& c : faults)
    EXPECT_EQ(test::reads(c.text.c_str(), DepthRule::EveryLevel, read_value), c.reads) << c.name;
}

}  // namespace
}  // namespace velmo::json
