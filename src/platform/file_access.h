// Reading a file named by the host: POSIX descriptors in file_access.cpp, Windows handles in
// file_access_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velmo::platform {

// A file opened for reading only; closed when the object goes.
class ReadOnlyFile {
 public:
#if defined(_WIN32)
  using Native = void*;  // a HANDLE
  static constexpr Native kClosed = nullptr;
#else
  using Native = int;
  static constexpr Native kClosed = -1;
#endif

  explicit ReadOnlyFile(Native native) : native_(native) {}
  ReadOnlyFile(ReadOnlyFile&& other) noexcept : native_(other.native_) {
    other.native_ = kClosed;
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(ReadOnlyFile&&) = delete;
  ~ReadOnlyFile() { close(); }

  void close() noexcept;
  Native native() const { return native_; }

 private:
  Native native_;
};

// Opens `path` (UTF-8) for reading, without locking it against other programs, which may go on
// reading, writing and deleting it. Nothing when it cannot be opened, also when the path holds a
// NUL character. On Windows also nothing when the path is not UTF-8 or names no disk file (a
// pipe, a console, a device), which could block the read.
std::optional<ReadOnlyFile> open_file_read_only(std::string_view path);

// The file's size when it is a regular file; nothing for a directory, a FIFO, a device or a
// socket, which a reader that seeks cannot use (a device may never end).
std::optional<std::uint64_t> regular_file_size(const ReadOnlyFile& file);

// Reads up to `count` bytes at `offset` into `into`, whatever the file position (which it leaves
// alone on Linux and moves past the bytes read on Windows), so that several readers may share
// one open file. Fewer bytes only at the end of the file; nothing on a read failure. An
// interrupted read is retried.
std::optional<std::size_t> read_at(const ReadOnlyFile& file, std::uint64_t offset,
                                   unsigned char* into, std::size_t count);

// The file's bytes from its current position to its end, but at most `cap` bytes; nothing on a
// read failure. An interrupted read is retried.
std::optional<std::vector<unsigned char>> read_to_end_limited(ReadOnlyFile& file, std::size_t cap);

}  // namespace velmo::platform
