// Locating the PNG image inside a family file's preview stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace velmo::family_preview {

// The largest width and height accepted; both must lie in 1 to MAX_PREVIEW_SIDE.
inline constexpr std::uint32_t MAX_PREVIEW_SIDE = 4096;

struct PreviewPng {
  std::size_t offset;  // of the first signature byte in the stream
  std::size_t length;  // up to and with the CRC of the "IEND" chunk
};

// The PNG at the first PNG signature in `stream[0, length)`, when its first chunk is an IHDR of
// 13 bytes with a width and height in range and a chunk walk from there meets an empty "IEND"
// chunk inside the stream; nothing otherwise. Only the first signature is tried. No CRC is
// checked and no chunk data is read.
std::optional<PreviewPng> find_preview_png(const unsigned char* stream, std::size_t length);

}  // namespace velmo::family_preview
