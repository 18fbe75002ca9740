#include "text_export/json_writer.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fmt/format.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/large_allocation.h"
#include "text_export/base64.h"
#include "text_export/powers_of_ten.h"

namespace velmo::json {

ResultBuffer::ResultBuffer(std::size_t capacity) : capacity_(capacity) {
  if (capacity_ == 0) return;
  data_ = static_cast<char*>(std::malloc(capacity_));
  if (data_ == nullptr) throw std::bad_alloc();
}

ResultBuffer::~ResultBuffer() { std::free(data_); }

void ResultBuffer::grow(std::size_t more) {
  std::size_t capacity = capacity_ < 64 ? 64 : capacity_;
  while (capacity - size_ < more) {
    if (capacity > SIZE_MAX / 2) throw std::bad_alloc();
    capacity *= 2;
  }
  char* grown = static_cast<char*>(std::realloc(data_, capacity));
  if (grown == nullptr) throw std::bad_alloc();
  data_ = grown;
  capacity_ = capacity;
  // A large result is fresh memory on every call, written through once.
  if (capacity >= kLargeAllocation) prefer_huge_pages(data_, capacity_);
}

char* ResultBuffer::release_as_c_string() {
  if (size_ != 0 && std::memchr(data_, '\0', size_) != nullptr) return nullptr;
  // The terminator counts in size_, so the shrink below keeps it. After the null return above, the
  // buffer still owns its text.
  push('\0');
  char* text = static_cast<char*>(std::realloc(data_, size_));
  if (text == nullptr) text = data_;  // shrinking in place cannot really fail; keep the block
  data_ = nullptr;
  size_ = capacity_ = 0;
  return text;
}

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// How many decimal digits `v` has (at least 1).
int decimal_digits(std::uint64_t v) {
  int n = 1;
  for (;;) {
    if (v < 10) return n;
    if (v < 100) return n + 1;
    if (v < 1000) return n + 2;
    if (v < 10000) return n + 3;
    v /= 10000;
    n += 4;
  }
}

// Writes the `count` digits of `v` ending just before `end`, two at a time from the last.
void write_digits(char* end, std::uint64_t v) {
  while (v >= 100) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (v % 100), 2);
    v /= 100;
  }
  if (v >= 10) {
    std::memcpy(end - 2, kDigitPairs + 2 * v, 2);
  } else {
    end[-1] = static_cast<char>('0' + v);
  }
}

// 10^-1 .. 10^-7, each the double nearest to it.
constexpr double kNegativePowersOfTen[] = {1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};

// An integer nearest to `x`, for 0 <= x < 2^63: one instruction where the processor has it.
std::int64_t nearest_integer(double x) {
#if defined(__SSE2__)
  return _mm_cvtsd_si64(_mm_set_sd(x));
#else
  return static_cast<std::int64_t>(x + 0.5);
#endif
}

// Model coordinates are mostly short decimals (123.456), whose shortest digits need no
// Dragonbox: scale to 15 significant digits, round, and check that dividing back gives the same
// double. Dividing two exact values is correctly rounded, so a passing check means the decimal
// reads back to `magnitude`; and no two decimals of at most 15 significant digits read as one
// double, so that decimal without its trailing zeros is the shortest text and the only one of
// its length. For a magnitude in [1e-5, 1e15): gives the 15 digits and the decimal exponent of
// the first, or false for longer digits.
bool fifteen_digits(double magnitude, std::uint64_t& digits, int& first) {
  // The exponent of the first digit, from the binary one, corrected by one compare.
  const int binary = static_cast<int>(std::bit_cast<std::uint64_t>(magnitude) >> 52) - 1023;
  first = (binary * 1233) >> 12;  // floor(binary * log10(2)), at most one too small
  if (first < 14 && magnitude >= (first >= -1 ? EXACT_POWERS_OF_TEN[first + 1]
                                               : kNegativePowersOfTen[-first - 2]))
    ++first;
  const int scale = 14 - first;  // 0 .. 20 here
  // Signed conversions: they are single instructions, and the value is below 2^53. Which way a
  // tie rounds does not matter: the check below refuses a wrong neighbour.
  const auto rounded = nearest_integer(magnitude * EXACT_POWERS_OF_TEN[scale]);
  digits = static_cast<std::uint64_t>(rounded);
  // Exactly 15 digits, else the exponent guess was off at a power of ten: leave it to Dragonbox.
  return digits - 100000000000000u < 900000000000000u &&
         static_cast<double>(rounded) / EXACT_POWERS_OF_TEN[scale] == magnitude;
}

// The eight decimal digits of `v` (< 10^8) as ASCII, the first in the lowest byte: the digit
// pairs and digits of all lanes found at once.
// Words of digits go to the text with their lowest byte first.
static_assert(std::endian::native == std::endian::little, "digit words are stored little-endian");
std::uint64_t eight_digits(std::uint32_t v) {
  std::uint64_t x = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
  std::uint64_t y = ((x * 10486) >> 20) & 0x0000007F0000007Fu;  // x / 100 in each 32-bit lane
  x = y | ((x - y * 100) << 16);
  y = ((x * 103) >> 10) & 0x000F000F000F000Fu;  // x / 10 in each 16-bit lane
  x = y | ((x - y * 10) << 8);
  return x | 0x3030303030303030u;
}

// The common case of fifteen_digits' numbers, written from one word of digits with fixed-size
// stores and no branch on the digit count: at most 8 significant digits and at most 7 before the
// point. Returns the length (16 bytes at `o` are touched), or 0 for the other numbers.
[[gnu::always_inline]] inline std::size_t write_eight_digits(std::uint64_t digits, int first,
                                                           char* o) {
  if (digits % 10000000 != 0 || first >= 7) return 0;
  constexpr std::uint64_t kZeros = 0x3030303030303030u;
  const std::uint64_t text = eight_digits(static_cast<std::uint32_t>(digits / 10000000));
  const int significant = 8 - (std::countl_zero(text ^ kZeros) >> 3);
  if (first >= 0) {
    // Whole digits, the point, then the fraction's digits or a single zero.
    const int whole = first + 1;
    const int bits = 8 * whole;
    const std::uint64_t fraction_text = (text >> bits) | (kZeros << (64 - bits));
    std::memcpy(o, &text, 8);
    o[whole] = '.';
    std::memcpy(o + whole + 1, &fraction_text, 8);
    const int fraction = significant > whole ? significant - whole : 1;
    return static_cast<std::size_t>(whole + 1 + fraction);
  }
  // "0." and up to four zeros, then the digits.
  const int bits = 8 * (1 - first);
  const std::uint64_t head = (text << bits) | (0x303030302E30u & ((std::uint64_t{1} << bits) - 1));
  const std::uint64_t tail = text >> (64 - bits);
  std::memcpy(o, &head, 8);
  std::memcpy(o + 8, &tail, 8);
  return static_cast<std::size_t>(bits / 8 + significant);
}

// Writes `count` significant digits, the first of decimal exponent `exponent`, as a JSON number.
[[gnu::noinline]] std::size_t write_decimal(std::uint64_t significand, int count, int exponent,
                                            char* o) {
  char* const out = o;
  if (exponent >= 0 && exponent <= 15) {
    if (count <= exponent + 1) {
      // An integer: its digits, the zeros that the significand dropped, and ".0".
      write_digits(o + count, significand);
      o += count;
      std::memset(o, '0', static_cast<std::size_t>(exponent + 1 - count));
      o += exponent + 1 - count;
      std::memcpy(o, ".0", 2);
      return static_cast<std::size_t>(o + 2 - out);
    }
    // Digits written one place to the right, then the integer part moved left over the point's
    // place; at most 16 bytes move.
    write_digits(o + 1 + count, significand);
    for (int i = 0; i <= exponent; ++i) o[i] = o[i + 1];
    o[exponent + 1] = '.';
    return static_cast<std::size_t>(o + 1 + count - out);
  }
  if (exponent < 0 && exponent >= -5) {
    // "0." and up to four zeros, then the digits.
    const int zeros = -exponent - 1;
    std::memcpy(o, "0.0000", 6);
    o += 2 + zeros;
    write_digits(o + count, significand);
    return static_cast<std::size_t>(o + count - out);
  }
  // d.ddde+x: the digits written one place to the right, the first moved before the point.
  write_digits(o + 1 + count, significand);
  o[0] = o[1];
  if (count > 1) {
    o[1] = '.';
    o += 1 + count;
  } else {
    o += 1;
  }
  *o++ = 'e';
  *o++ = exponent < 0 ? '-' : '+';
  const int e = exponent < 0 ? -exponent : exponent;
  const int e_digits = e < 10 ? 1 : e < 100 ? 2 : 3;
  write_digits(o + e_digits, static_cast<std::uint64_t>(e));
  return static_cast<std::size_t>(o + e_digits - out);
}

// Numbers that are not short decimals take their shortest round-trip digits from fmt's
// Dragonbox, several times faster than std::to_chars here, as an integer significand without
// trailing zeros and the decimal exponent of its last digit. Dragonbox sits in fmt's internal
// namespace; the round-trip and layout tests guard its use.
static_assert(FMT_VERSION >= 80000 && FMT_VERSION < 110000, "check fmt's dragonbox interface");
[[gnu::noinline]] std::size_t write_shortest(double magnitude, char* o) {
  const auto decimal = fmt::detail::dragonbox::to_decimal(magnitude);
  const int count = decimal_digits(decimal.significand);
  return write_decimal(decimal.significand, count, decimal.exponent + count - 1, o);
}

// Numbers outside the short decimals' range: zero, huge or tiny ones, and those with no JSON
// spelling.
[[gnu::noinline]] std::size_t write_unusual(double value, char* out) {
  if (!std::isfinite(value)) {
    std::memcpy(out, "null", 4);
    return 4;
  }
  char* o = out;
  if (std::signbit(value)) *o++ = '-';
  const double magnitude = std::fabs(value);
  if (magnitude == 0) {
    std::memcpy(o, "0.0", 3);
    return static_cast<std::size_t>(o + 3 - out);
  }
  return static_cast<std::size_t>(o - out) + write_shortest(magnitude, o);
}

// The writer's hot path, inline in it: short decimals are written here, and only other numbers
// pay for a call.
[[gnu::always_inline]] inline std::size_t format_number(double value, char* out) {
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-5 && magnitude < 1e15)) return write_unusual(value, out);
  char* o = out;
  *o = '-';
  o += std::signbit(value);
  const std::size_t sign = static_cast<std::size_t>(o - out);
  std::uint64_t significand;
  int exponent;  // decimal exponent of the first digit
  if (!fifteen_digits(magnitude, significand, exponent)) return sign + write_shortest(magnitude, o);
  if (const std::size_t n = write_eight_digits(significand, exponent, o)) return sign + n;
  int count = 15;
  while (significand % 10 == 0) significand /= 10, --count;
  return sign + write_decimal(significand, count, exponent, o);
}

}  // namespace

std::size_t format_json_number(double value, char* out) { return format_number(value, out); }

void Writer::key(std::string_view k) {
  before_value();
  escaped(k);
  out_.push(':');
  need_comma_ = false;
}

void Writer::string(std::string_view s) {
  before_value();
  escaped(s);
}

std::size_t Writer::number_text(double v, char* o) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  for (std::size_t i = 0; i < kRecent; ++i) {
    if (recent_bits_[i] == bits) {
      std::memcpy(o, recent_text_[i], kNumberRoom);
      return recent_length_[i];
    }
  }
  const std::size_t n = format_number(v, o);
  const unsigned slot = recent_next_++ % kRecent;
  recent_bits_[slot] = bits;
  std::memcpy(recent_text_[slot], o, n);
  recent_length_[slot] = static_cast<std::uint8_t>(n);
  return n;
}

void Writer::number(double v) {
  char* start = out_.room(kNumberRoom + 1);
  char* o = start;
  if (need_comma_) *o++ = ',';
  o += number_text(v, o);
  out_.commit(static_cast<std::size_t>(o - start));
  need_comma_ = true;
}

void Writer::number_pair(double a, double b) {
  char* start = out_.room(2 * kNumberRoom + 4);
  char* o = start;
  if (need_comma_) *o++ = ',';
  *o++ = '[';
  o += number_text(a, o);
  *o++ = ',';
  o += number_text(b, o);
  *o++ = ']';
  out_.commit(static_cast<std::size_t>(o - start));
  need_comma_ = true;
}

namespace {
template <class Integer>
void append_decimal(ResultBuffer& out, Integer v) {
  char text[24];
  out.append(text, static_cast<std::size_t>(std::to_chars(text, text + sizeof text, v).ptr - text));
}
}  // namespace

void Writer::integer(std::int64_t v) {
  before_value();
  append_decimal(out_, v);
}

void Writer::unsigned_integer(std::uint64_t v) {
  before_value();
  append_decimal(out_, v);
}

void Writer::boolean(bool b) {
  before_value();
  out_.append(b ? std::string_view("true") : std::string_view("false"));
}

void Writer::null() {
  before_value();
  out_.append("null", 4);
}

void Writer::base64(std::span<const std::uint8_t> bytes) {
  before_value();
  const std::size_t n = base64_length(bytes.size());
  char* o = out_.room(n + 2);
  o[0] = '"';
  write_base64(bytes.data(), bytes.size(), o + 1);
  o[n + 1] = '"';
  out_.commit(n + 2);
}

void Writer::escaped(std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out_.push('"');
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Without the cast, a signed char would make UTF-8 bytes above 0x7F negative and send them to
    // the escapes.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out_.append(s.data() + run, i - run);
    run = i + 1;
    char esc[6] = {'\\', 0, 0, 0, 0, 0};
    std::size_t n = 2;
    switch (c) {
      case '"': esc[1] = '"'; break;
      case '\\': esc[1] = '\\'; break;
      case 0x08: esc[1] = 'b'; break;
      case 0x09: esc[1] = 't'; break;
      case 0x0A: esc[1] = 'n'; break;
      case 0x0C: esc[1] = 'f'; break;
      case 0x0D: esc[1] = 'r'; break;
      default:
        esc[1] = 'u';
        esc[2] = '0';
        esc[3] = '0';
        esc[4] = hex[c >> 4];
        esc[5] = hex[c & 15];
        n = 6;
    }
    out_.append(esc, n);
  }
  out_.append(s.data() + run, s.size() - run);
  out_.push('"');
}

}  // namespace velmo::json
