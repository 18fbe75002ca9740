/*
 * Copies a compound file's preview stream into the caller's buffer and reports where the PNG
 * inside it lies. The exported C function screens its raw arguments, then does the work under a
 * guard given 0 as its fallback result. The whole stream is read before the search begins, so on
 * success the buffer holds all of it and the image starts at `*offset`, not at the buffer's start.
 */
#include "family_preview/family_preview.h"

#include "family_preview/compound_file.h"
#include "family_preview/preview_png.h"
#include "platform/failure.h"
#include "velmo_core.h"

namespace velmo::family_preview {

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  while (p < end) {
    const unsigned char lead = *p++;
    if (lead < 0x80) continue;
    int more;
    unsigned char low = 0x80, high = 0xBF;  // the range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    // Room is tested first, so `*p` is read only where a byte exists. E0 9F 80 fails here: the
    // lead raises `low` to A0, and 9F is below it.
    if (end - p < more || *p < low || *p > high) return false;
    // `more` still counts the byte just checked, hence the decrement before the test; with one
    // continuation byte the body never runs, but `p` has moved past it.
    for (++p; --more > 0; ++p)
      if ((*p & 0xC0) != 0x80) return false;
  }
  return true;
}

namespace {

// The PNG's length, 0 on every failure; `*offset` is written only on success.
std::size_t read_family_preview(std::string_view path, unsigned char* buffer, std::size_t capacity,
                                std::size_t* offset) {
  // An embedded NUL is well-formed UTF-8, so it needs its own test.
  if (!is_valid_utf8(path) || path.find('\0') != std::string_view::npos) return 0;
  auto file = open_compound_file(path);
  if (!file) return 0;
  auto stream = open_compound_stream(*file, PREVIEW_STREAM_PATH);
  if (!stream) return 0;
  const std::uint64_t length = compound_stream_length(*stream);
  // Compared before the narrowing cast; this bound also keeps the reads below inside `buffer`.
  if (length > MAX_PREVIEW_STREAM_BYTES || length > capacity) return 0;
  const auto size = static_cast<std::size_t>(length);
  // A read may return fewer bytes than asked, so the loop resumes at `have`. Zero bytes before the
  // end count as failure, or the loop would never finish.
  for (std::size_t have = 0; have < size;) {
    const auto n = read_compound_stream(*stream, buffer + have, size - have);
    if (!n || *n == 0) return 0;
    have += *n;
  }
  const auto png = find_preview_png(buffer, size);
  if (!png) return 0;
  *offset = png->offset;
  return png->length;
}

}  // namespace
}  // namespace velmo::family_preview

extern "C" VELMO_API size_t velmo_family_preview(const char* path, ptrdiff_t path_length,
                                                 unsigned char* buffer, ptrdiff_t capacity,
                                                 size_t* offset) {
  // Signs are checked before the casts to `size_t`, which would turn -1 into a huge length.
  if (capacity < 0 || path_length < 1 || path == nullptr || buffer == nullptr || offset == nullptr)
    return 0;
  return velmo::run_guarded<std::size_t>(0, [&] {
    return velmo::family_preview::read_family_preview(
        std::string_view(path, static_cast<std::size_t>(path_length)), buffer,
        static_cast<std::size_t>(capacity), offset);
  });
}
