/*
 * Finds a PNG at an unknown position in a byte buffer and measures it by walking its chunks. The
 * signature search gives the start, checks at fixed distances from it vet the header chunk, and
 * the walk supplies the length. Every step first makes sure that the bytes it reads are there.
 */
#include "family_preview/preview_png.h"

#include <cstring>

namespace velmo::family_preview {
namespace {

constexpr unsigned char SIGNATURE[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The casts come before the shifts because a plain `unsigned char` promotes to signed `int`, which
// a top byte of 0x80 or more would overflow.
std::uint32_t big_endian_32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

bool side_in_range(std::uint32_t side) { return side >= 1 && side <= MAX_PREVIEW_SIDE; }

// Requires `length` of at least 8, or the subtraction wraps; the caller checks this.
std::optional<std::size_t> first_signature(const unsigned char* stream, std::size_t length) {
  const unsigned char* const last = stream + (length - sizeof SIGNATURE);
  for (const unsigned char* p = stream; p <= last; ++p) {
    // The search covers only positions where a whole signature still fits, so the `memcmp` stays
    // inside the stream.
    p = static_cast<const unsigned char*>(std::memchr(p, SIGNATURE[0], last - p + 1));
    if (p == nullptr) break;
    if (std::memcmp(p, SIGNATURE, sizeof SIGNATURE) == 0) return p - stream;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PreviewPng> find_preview_png(const unsigned char* stream, std::size_t length) {
  if (length < sizeof SIGNATURE) return std::nullopt;
  const auto found = first_signature(stream, length);
  if (!found) return std::nullopt;
  const std::size_t i = *found;
  // 20 is the 8 signature bytes plus a chunk's 12 bytes of overhead. With the data length then
  // fixed at 13, at least 33 bytes are present, which covers the width, the height and the walk's
  // start.
  if (length - i < 20) return std::nullopt;
  const std::uint32_t ihdr_length = big_endian_32(stream + i + 8);
  if (ihdr_length > length - i - 20) return std::nullopt;
  if (ihdr_length != 13 || std::memcmp(stream + i + 12, "IHDR", 4) != 0) return std::nullopt;
  if (!side_in_range(big_endian_32(stream + i + 16)) ||
      !side_in_range(big_endian_32(stream + i + 20)))
    return std::nullopt;
  // Each chunk takes its length plus 12 bytes; the remaining room is compared against the
  // length, never the end against the stream's, so a length near 2^32 cannot wrap.
  for (std::size_t c = i + 33;;) {
    // `c` never passes `length`, since each accepted chunk ends within the stream, so this
    // subtraction cannot wrap.
    if (length - c < 12) return std::nullopt;
    const std::uint32_t n = big_endian_32(stream + c);
    if (n > length - c - 12) return std::nullopt;
    // With the signature at 0 and an empty "IEND" directly after the header chunk, `c` is 33 and
    // `e` is 45.
    const std::size_t e = c + 12 + n;
    if (std::memcmp(stream + c + 4, "IEND", 4) == 0) {
      if (n != 0) return std::nullopt;
      return PreviewPng{i, e - i};
    }
    c = e;
  }
}

}  // namespace velmo::family_preview
