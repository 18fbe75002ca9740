// Feeds arbitrary bytes to the family preview as a file. Whatever the bytes: the call answers,
// nothing past the capacity is written, the offset is written only with a non-zero answer, an
// answer is a PNG span inside the buffer (signature first, an empty IEND chunk last), the same
// file gives the same answer again, and a buffer too short for that span is refused untouched.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "velmo_core.h"

namespace {

constexpr std::size_t CAPACITY = 2097152, GUARD = 64;
constexpr std::size_t UNWRITTEN = 0x5EB7;
constexpr unsigned char FILL = 0xEE;

const std::string& family_path() {
  static const std::string path = [] {
    char name[] = "/tmp/velmo-fuzz-family-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    return std::string(name);
  }();
  return path;
}

std::size_t call(std::vector<unsigned char>& buffer, std::size_t capacity, std::size_t* offset) {
  std::fill(buffer.begin(), buffer.end(), FILL);
  *offset = UNWRITTEN;
  const std::string& path = family_path();
  return velmo_family_preview(path.data(), static_cast<std::ptrdiff_t>(path.size()), buffer.data(),
                              static_cast<std::ptrdiff_t>(capacity), offset);
}

bool untouched_from(const std::vector<unsigned char>& buffer, std::size_t from) {
  return std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(from), buffer.end(),
                     [](unsigned char b) { return b == FILL; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FILE* file = std::fopen(family_path().c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  static std::vector<unsigned char> first(CAPACITY + GUARD), second(CAPACITY + GUARD);
  std::size_t offset = 0, again = 0;
  const std::size_t length = call(first, CAPACITY, &offset);
  if (!untouched_from(first, CAPACITY)) std::abort();
  if (length == 0) {
    if (offset != UNWRITTEN) std::abort();
  } else {
    static const unsigned char SIGNATURE[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (offset > CAPACITY || length > CAPACITY - offset || length < 8 + 25 + 12) std::abort();
    if (std::memcmp(first.data() + offset, SIGNATURE, 8) != 0 ||
        std::memcmp(first.data() + offset + length - 8, "IEND", 4) != 0)
      std::abort();
  }
  if (call(second, CAPACITY, &again) != length || again != offset || first != second) std::abort();
  if (length != 0) {
    // The stream reaches at least to the PNG's end, so a buffer ending before it is too short.
    if (call(second, offset + length - 1, &again) != 0 || again != UNWRITTEN ||
        !untouched_from(second, 0))
      std::abort();
  }
  return 0;
}
