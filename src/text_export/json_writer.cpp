/*
 * Builds compact JSON text in a growing C-heap buffer. Writer keeps one comma flag: a finished
 * value sets it, an opening bracket or a key clears it, and the next value or key acts on it.
 * Doubles go through format_json_number, keys and strings through escaped, and everything lands in
 * the shared ResultBuffer. Once the text is complete, release_as_c_string hands the block over.
 * Nesting is not checked, so callers must match begin and end calls and follow each key with a
 * value.
 */
#include "text_export/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fmt/format.h>

namespace velmo::json {

ResultBuffer::ResultBuffer(std::size_t capacity) : capacity_(capacity) {
  if (capacity_ == 0) return;
  data_ = static_cast<char*>(std::malloc(capacity_));
  if (data_ == nullptr) throw std::bad_alloc();
}

ResultBuffer::~ResultBuffer() { std::free(data_); }

void ResultBuffer::grow(std::size_t more) {
  std::size_t capacity = capacity_ < 64 ? 64 : capacity_;
  // Subtracting avoids the overflow that size_ + more could cause. With 100 bytes used of 128 and
  // 200 wanted, 256 leaves only 156, so the capacity ends at 512.
  while (capacity - size_ < more) {
    if (capacity > SIZE_MAX / 2) throw std::bad_alloc();
    capacity *= 2;
  }
  char* grown = static_cast<char*>(std::realloc(data_, capacity));
  // A failed realloc leaves the old block valid, so data_ changes only after this check and the
  // destructor can still free it.
  if (grown == nullptr) throw std::bad_alloc();
  data_ = grown;
  capacity_ = capacity;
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
  const auto decimal = fmt::detail::dragonbox::to_decimal(magnitude);
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, decimal.significand).ptr;
  const int count = static_cast<int>(end - digits);
  // Significand 125 with exponent -1 is 12.5: three digits, so the first stands at 10^1.
  const int exponent = decimal.exponent + count - 1;  // of the first digit

  // Plain notation runs from 0.00001 to just below 1e16, which itself becomes 1e+16.
  if (exponent >= -5 && exponent <= 15) {
    if (exponent < 0) {
      *o++ = '0';
      *o++ = '.';
      for (int i = -1; i > exponent; --i) *o++ = '0';
      std::memcpy(o, digits, static_cast<std::size_t>(count));
      o += count;
    } else {
      // Zeros fill the places after the last digit: 200 has the single digit 2 and exponent 2.
      for (int i = 0; i <= exponent; ++i) *o++ = i < count ? digits[i] : '0';
      *o++ = '.';
      if (count > exponent + 1) {
        std::memcpy(o, digits + exponent + 1, static_cast<std::size_t>(count - exponent - 1));
        o += count - exponent - 1;
      } else {
        *o++ = '0';
      }
    }
  } else {
    *o++ = digits[0];
    if (count > 1) {
      *o++ = '.';
      std::memcpy(o, digits + 1, static_cast<std::size_t>(count - 1));
      o += count - 1;
    }
    *o++ = 'e';
    *o++ = exponent < 0 ? '-' : '+';
    o = std::to_chars(o, o + 8, exponent < 0 ? -exponent : exponent).ptr;
  }
  return static_cast<std::size_t>(o - out);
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
  before_value();
  char text[32];
  out_.append(text, format_json_number(v, text));
}

void Writer::number_pair(double a, double b) {
  // Two numbers of 32 bytes and four punctuation marks fit this one reservation, so the raw
  // pointer stays valid until commit.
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
