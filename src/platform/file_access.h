// Reading a file named by the host. Kept here so that a Windows build replaces only this file
// pair (CreateFileW with FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, ReadFile).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace velmo::platform {

// A file opened for reading only; closed when the object goes.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(int descriptor) : descriptor_(descriptor) {}
  ReadOnlyFile(ReadOnlyFile&& other) noexcept : descriptor_(other.descriptor_) {
    other.descriptor_ = -1;
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(ReadOnlyFile&&) = delete;
  ~ReadOnlyFile() { close(); }

  void close() noexcept;
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_;
};

// Opens `path` (UTF-8) for reading, without locking it against other programs, which may go on
// reading, writing and deleting it. Nothing when it cannot be opened, also when the path holds a
// NUL character.
std::optional<ReadOnlyFile> open_file_read_only(std::string_view path);

// The file's bytes from its current position to its end, but at most `cap` bytes; nothing on a
// read failure. An interrupted read is retried.
std::optional<std::vector<unsigned char>> read_to_end_limited(ReadOnlyFile& file, std::size_t cap);

}  // namespace velmo::platform
