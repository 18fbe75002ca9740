/*
 * Checks the text written for numbers, strings, base64 data and whole values, and how a
 * ResultBuffer hands its contents over. Single numbers are formatted directly, while everything
 * else goes through a Writer that appends to a ResultBuffer, whose view is then compared. Fixed
 * tables pin down exact spellings. Random doubles are parsed back, or compared with the digits
 * std::to_chars finds.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "text_export/json_value.h"
#include "text_export/json_writer.h"

namespace velmo::json {
namespace {

// The formatter returns the length it wrote, and the string is built from that length, so no
// terminating NUL is relied on. kNumberRoom must cover the longest spelling.
std::string written(double v) {
  char text[kNumberRoom];
  return std::string(text, format_json_number(v, text));
}

TEST(JsonWriter, Doubles) {
  // Magnitudes from 1e-5 up to but not including 1e16 are written out in positions, with .0 added
  // to whole numbers; others take an exponent. 9007199254740993 is 2^53 + 1, which no double
  // holds, so the literal is already 9007199254740992. NaN and the infinities have no JSON
  // spelling and become null.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {25.0, "25.0"},
      {0.5, "0.5"},
      {2.25, "2.25"},
      {0.1, "0.1"},
      {-3.75, "-3.75"},
      {1e-5, "0.00001"},
      {0.000010763910416709721, "0.000010763910416709721"},
      {1e15, "1000000000000000.0"},
      {123456789012345680.0, "1.2345678901234568e+17"},
      {9007199254740993.0, "9007199254740992.0"},
      {1e16, "1e+16"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.0032808398950131233, "0.0032808398950131233"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.value), c.text) << c.text;
}

// The written text reads back to the same bits and follows the placement rule.
TEST(JsonWriter, DoublesRoundTripAndPlacement) {
  std::mt19937_64 random(20261226);
  for (int i = 0; i < 200000; ++i) {
    double v = std::bit_cast<double>(random());
    // NaN and infinities are written as null and could not be read back.
    if (!std::isfinite(v)) continue;
    // Raw random bits mostly give extreme magnitudes. Every second round takes the fraction of v
    // and scales it by 2^-60 to 2^59, so that values around the positional range are tried too.
    if (i % 2) v = std::ldexp(std::fmod(v, 1.0), static_cast<int>(random() % 120) - 60);
    const std::string text = written(v);
    double back = 0;
    ASSERT_TRUE(parse_json_number(text, back)) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(v)) << text;
    const double magnitude = std::fabs(v);
    const bool positional = magnitude == 0 || (magnitude >= 1e-5 && magnitude < 1e16);
    const bool has_exponent = text.find('e') != std::string::npos;
    ASSERT_EQ(has_exponent, !positional) << text;
    if (positional) {
      ASSERT_NE(text.find('.'), std::string::npos) << text;
      ASSERT_NE(text.back(), '.') << text;
    } else {
      const char sign = text[text.find('e') + 1];
      ASSERT_TRUE(sign == '+' || sign == '-') << text;
      // The exponent has no padding: 1e-6, never 1e-06.
      ASSERT_NE(text[text.find('e') + 2], '0') << text;
    }
  }
}

// A number written again soon after is copied from what was written before: the text is the
// same as when it is formatted alone, for repeats at every distance, signed zeros, numbers of
// every length, and those with no JSON spelling.
TEST(JsonWriter, RepeatedNumbersKeepTheirText) {
  // 0.0 and -0.0 compare equal but are spelled differently, and NaN is not even equal to itself,
  // so reuse based on == would go wrong here. With twelve values in 5000 rounds, repeats come at
  // many distances.
  const double pool[] = {0.0, -0.0, 1.0, -2.5, 123.457, 1e-7, 1.7976931348623157e308,
                         0.1 + 0.2, -5e-324, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), 4096.125};
  std::mt19937 random(7);
  ResultBuffer buffer;
  Writer w(buffer);
  std::string expected;
  w.begin_array();
  expected += '[';
  for (int i = 0; i < 5000; ++i) {
    const double a = pool[random() % std::size(pool)];
    if (i % 2) {
      const double b = pool[random() % std::size(pool)];
      // Writes the two numbers as a nested array, [a,b], so pairs and single numbers share
      // whatever the writer remembers.
      w.number_pair(a, b);
      expected += (i ? ",[" : "[") + written(a) + "," + written(b) + "]";
    } else {
      w.number(a);
      expected += (i ? "," : "") + written(a);
    }
  }
  w.end_array();
  expected += ']';
  EXPECT_EQ(buffer.view(), expected);
}

// The significant digits of a number's text, without leading or trailing zeros.
std::string significant_digits(std::string_view text) {
  std::string digits;
  for (char c : text.substr(0, text.find('e'))) {
    if (c >= '0' && c <= '9') digits += c;
  }
  digits.erase(0, digits.find_first_not_of('0'));
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits;
}

// The written digits are the shortest that read back, as the standard library finds them, for
// short decimals at every scale (which take a quicker path) and for arbitrary doubles.
TEST(JsonWriter, DoublesHaveTheShortestDigits) {
  std::mt19937_64 random(20261231);
  for (int i = 0; i < 400000; ++i) {
    double v;
    if (i % 4 == 0) {
      v = std::bit_cast<double>(random());
      if (!std::isfinite(v)) continue;
    } else {
      const int digits = 1 + static_cast<int>(random() % 17);
      const auto mantissa = static_cast<std::int64_t>(random() % 100000000000000000u);
      // Keeps the leading digits of a 17-digit number: for 3 digits it divides by 10^14, leaving
      // at most 999.
      const auto kept = mantissa / static_cast<std::int64_t>(std::pow(10.0, 17 - digits));
      v = std::stod(std::to_string(kept) + "e" + std::to_string(static_cast<int>(random() % 40) - 25));
    }
    char shortest[64];
    // Without a precision, to_chars yields the shortest digits that read back exactly. Its layout
    // differs from the writer's, so just the significant digits are compared.
    const auto end = std::to_chars(shortest, shortest + sizeof shortest, v,
                                   std::chars_format::scientific).ptr;
    ASSERT_EQ(significant_digits(written(v)),
              significant_digits(std::string_view(shortest, static_cast<std::size_t>(end - shortest))))
        << written(v);
  }
}

std::string write(const Value& v) {
  ResultBuffer buffer;
  Writer w(buffer);
  write_value(w, v);
  return std::string(buffer.view());
}

TEST(JsonWriter, StringEscapes) {
  EXPECT_EQ(write(Value(std::string("q\" r\\ s/ \b\t\n\f\r \x1b \x01 \x7f \xC3\xA9", 23))),
            "\"q\\\" r\\\\ s/ \\b\\t\\n\\f\\r \\u001b \\u0001 \x7f \xC3\xA9\"");
  // A NUL inside a string is escaped, so it does not put a raw NUL in the buffer.
  EXPECT_EQ(write(Value(std::string("\0", 1))), "\"\\u0000\"");
}

// RFC 4648's test vectors cover each tail length; every byte value checks the alphabet.
TEST(JsonWriter, Base64Strings) {
  ResultBuffer buffer;
  Writer w(buffer);
  w.begin_array();
  for (std::string_view s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"})
    w.base64({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  w.end_array();
  EXPECT_EQ(buffer.view(), R"(["","Zg==","Zm8=","Zm9v","Zm9vYg==","Zm9vYmE=","Zm9vYmFy"])");

  std::uint8_t all[258];
  // Holds all 256 byte values, then 255 and 254. The total of 258 divides by 3, so the output is
  // 86 groups of 4 characters, 344 in all, without padding.
  for (int i = 0; i < 258; ++i) all[i] = static_cast<std::uint8_t>(i < 256 ? i : 255 - i);
  ResultBuffer every;
  Writer(every).base64(all);
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Cuts off the surrounding quotes.
  const std::string_view text = every.view().substr(1, every.size() - 2);
  ASSERT_EQ(text.size(), 344u);
  std::uint32_t bits = 0;
  int held = 0;
  std::size_t decoded = 0;
  for (char ch : text) {
    ASSERT_NE(ch, '=');
    bits = bits << 6 | static_cast<std::uint32_t>(std::strchr(kAlphabet, ch) - kAlphabet);
    // Each character brings 6 bits; once 8 or more are held, the oldest 8 form the next byte. Old
    // bits stay in the word, and the mask with 255 or the shift out of the top discards them.
    if ((held += 6) >= 8) {
      held -= 8;
      ASSERT_EQ((bits >> held) & 255, all[decoded++]);
    }
  }
  EXPECT_EQ(decoded, sizeof all);
}

TEST(JsonWriter, CompactValuesAndIntegers) {
  Value v = Value::object();
  v.set("list", Value(Array{Value(1), Value(2.0), Value(true), Value(nullptr)}));
  v.set("count", Value(std::uint64_t{18446744073709551615u}));
  v.set("index", Value(std::int64_t{-3}));
  // Integers keep their exact digits and get no .0, unlike the double 2.0. The largest unsigned
  // 64-bit value would be rounded if it passed through a double.
  EXPECT_EQ(write(v), R"({"count":18446744073709551615,"index":-3,"list":[1,2.0,true,null]})");
}

TEST(JsonWriter, BuiltObjectsKeepKeysInByteOrder) {
  Value v = Value::object();
  // Bytes compare as unsigned: B (0x42) comes before a (0x61), and the key starting with C3 comes
  // last. Setting a twice leaves one member.
  for (const char* key : {"b", "\xC3\xA9", "ab", "a", "B", "a"}) v.set(key, Value(key));
  v.set("ab", Value(1));  // replaced in place
  EXPECT_EQ(write(v), "{\"B\":\"B\",\"a\":\"a\",\"ab\":1,\"b\":\"b\",\"\xC3\xA9\":\"\xC3\xA9\"}");
}

TEST(ResultBuffer, HandsOverExactTextOrNullWhenItHoldsNul) {
  {
    ResultBuffer buffer(0);
    buffer.append(std::string(1000, 'x'));
    char* text = buffer.release_as_c_string();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), 1000u);
    // The released text belongs to the caller and is freed with std::free, so the buffer must
    // allocate with the malloc family.
    std::free(text);
  }
  ResultBuffer buffer;
  buffer.append(std::string("a\0b", 3));
  // A C string would end after the a, so the text is withheld instead of being handed over cut
  // short.
  EXPECT_EQ(buffer.release_as_c_string(), nullptr);
}

}  // namespace
}  // namespace velmo::json
