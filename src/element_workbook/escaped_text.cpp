/*
 * Replaces each _xHHHH_ escape in a string with the UTF-8 bytes of its character, overwriting the
 * string as it goes. unescape_text moves a read and a write position forward together:
 * escaped_unit tests for an escape at the read position, surrogates are paired or replaced, and
 * put_utf8 writes the result.
 */
#include "element_workbook/escaped_text.h"

#include <cstring>

namespace velmo::element_workbook {
namespace {

constexpr std::size_t ESCAPE_BYTES = 7;  // _xHHHH_

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The code unit of the escape at `s`, before `end`, or -1.
long escaped_unit(const char* s, const char* end) {
  // The length test comes first, so that s[6] and the digits are read only when seven bytes are
  // left.
  if (end - s < static_cast<std::ptrdiff_t>(ESCAPE_BYTES) || s[0] != '_' || s[1] != 'x' ||
      s[6] != '_')
    return -1;
  long unit = 0;
  for (int i = 2; i < 6; ++i) {
    const int d = hex_digit(s[i]);
    if (d < 0) return -1;
    unit = unit * 16 + d;
  }
  return unit;
}

char* put_utf8(char32_t c, char* out) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

void unescape_text(std::string& text, std::size_t from) {
  char* const begin = text.data();
  char* const end = begin + text.size();
  char* read = static_cast<char*>(std::memchr(begin + from, '_', text.size() - from));
  if (read == nullptr) return;  // the common case: nothing to move
  // The write position never passes the read position: seven bytes give at most three, and a
  // pair's fourteen give four.
  char* write = read;
  while (read < end) {
    const long unit = escaped_unit(read, end);
    if (unit < 0) {
      *write++ = *read++;
      continue;
    }
    read += ESCAPE_BYTES;
    char32_t c = static_cast<char32_t>(unit);
    if (c >= 0xD800 && c <= 0xDBFF) {
      const long low = escaped_unit(read, end);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // _xD83D__xDE00_ gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + static_cast<char32_t>(low - 0xDC00);
        read += ESCAPE_BYTES;
      } else {
        // Only the high surrogate's escape is consumed; what follows is read anew in the next
        // round.
        c = 0xFFFD;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    write = put_utf8(c, write);
  }
  text.resize(static_cast<std::size_t>(write - begin));
}

}  // namespace velmo::element_workbook
