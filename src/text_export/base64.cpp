#include "text_export/base64.h"

#include <array>
#include <cstring>

namespace velmo::json {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12-bit value, so that three bytes take two lookups (8 KiB: it
// stays in the first-level cache).
constexpr std::array<char, 8192> kPairs = [] {
  std::array<char, 8192> pairs{};
  for (int v = 0; v < 4096; ++v) {
    pairs[2 * v] = kAlphabet[v >> 6];
    pairs[2 * v + 1] = kAlphabet[v & 63];
  }
  return pairs;
}();

void write_group(std::uint32_t group, char* out) {
  std::memcpy(out, &kPairs[2 * (group >> 12)], 2);
  std::memcpy(out + 2, &kPairs[2 * (group & 4095)], 2);
}
}  // namespace

void write_base64(const std::uint8_t* in, std::size_t n, char* out) {
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    write_group(std::uint32_t{in[i]} << 16 | std::uint32_t{in[i + 1]} << 8 | in[i + 2], out);
    out += 4;
  }
  if (i == n) return;
  const bool two = n - i == 2;
  const std::uint32_t group = std::uint32_t{in[i]} << 16 | (two ? std::uint32_t{in[i + 1]} << 8 : 0);
  out[0] = kAlphabet[group >> 18];
  out[1] = kAlphabet[(group >> 12) & 63];
  out[2] = two ? kAlphabet[(group >> 6) & 63] : '=';
  out[3] = '=';
}

}  // namespace velmo::json
