#include "text_export/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fmt/format.h>

#include "text_export/base64.h"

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
}

char* ResultBuffer::release_as_c_string() {
  if (size_ != 0 && std::memchr(data_, '\0', size_) != nullptr) return nullptr;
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

}  // namespace

std::size_t format_json_number(double value, char* out) {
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
  // Shortest round-trip digits from fmt's Dragonbox, which is several times faster than
  // std::to_chars here; written numbers dominate the cost of large results. The digits come as
  // an integer significand without trailing zeros and a decimal exponent of its last digit.
  // Dragonbox sits in fmt's internal namespace; the round-trip and layout tests guard its use.
  static_assert(FMT_VERSION >= 80000 && FMT_VERSION < 110000, "check fmt's dragonbox interface");
  const auto decimal = fmt::detail::dragonbox::to_decimal(magnitude);
  const std::uint64_t significand = decimal.significand;
  const int count = decimal_digits(significand);
  const int exponent = decimal.exponent + count - 1;  // of the first digit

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

void Writer::number(double v) {
  char* start = out_.room(32 + 1);
  char* o = start;
  if (need_comma_) *o++ = ',';
  o += format_json_number(v, o);
  out_.commit(static_cast<std::size_t>(o - start));
  need_comma_ = true;
}

void Writer::number_pair(double a, double b) {
  char* start = out_.room(2 * 32 + 4);
  char* o = start;
  if (need_comma_) *o++ = ',';
  *o++ = '[';
  o += format_json_number(a, o);
  *o++ = ',';
  o += format_json_number(b, o);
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
