// The preview image of a family file: its "/RevitPreview4.0" stream, copied into the caller's
// buffer, with the PNG inside it located and checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmo::family_preview {

// The longest preview stream taken, whatever the buffer; a buffer this long always suffices.
inline constexpr std::size_t MAX_PREVIEW_STREAM_BYTES = 2097152;

inline constexpr std::string_view PREVIEW_STREAM_PATH = "/RevitPreview4.0";

// Whether `text` is well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

}  // namespace velmo::family_preview
