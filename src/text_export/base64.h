// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks): how raw bytes, such as vertex
// buffers, travel inside a JSON result.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmo::json {

inline constexpr std::size_t base64_length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// Writes the base64_length(n) characters of the n bytes at `in` to `out`.
void write_base64(const std::uint8_t* in, std::size_t n, char* out);

}  // namespace velmo::json
