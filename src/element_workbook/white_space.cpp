#include "element_workbook/white_space.h"

#include <cstddef>
#include <cstdint>

namespace velmo::element_workbook {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the UTF-8 sequence that `lead` starts; 1 for a stray byte, which is never white.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// The character of the sequence at `s` of `n` bytes, or U+FFFD when it is not well formed.
char32_t decode(const unsigned char* s, std::size_t n) {
  if (n == 1) return s[0] < 0x80 ? s[0] : 0xFFFD;
  char32_t c = s[0] & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (s[i] & 0x3F);
  }
  return c;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t begin = 0, end = text.size();
  while (begin < end) {
    const std::size_t n = sequence_length(bytes[begin]);
    if (n > end - begin || !is_white_space(decode(bytes + begin, n))) break;
    begin += n;
  }
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (bytes[start] & 0xC0) == 0x80) --start;
    const std::size_t n = end - start;
    if (sequence_length(bytes[start]) != n || !is_white_space(decode(bytes + start, n))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace velmo::element_workbook
