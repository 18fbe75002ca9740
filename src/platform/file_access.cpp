/*
 * Opens, sizes and reads files through POSIX descriptors. open_file_read_only wraps the descriptor
 * in a ReadOnlyFile, which owns it; the other functions borrow it through native(). read_at passes
 * its offset with each call, while read_to_end_limited reads on from the descriptor's own position
 * and moves it.
 */
#include "platform/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace velmo::platform {

void ReadOnlyFile::close() noexcept {
  if (native_ != kClosed) ::close(native_);
  // Marks the descriptor as gone, so the destructor after an explicit close() does nothing.
  native_ = kClosed;
}

std::optional<ReadOnlyFile> open_file_read_only(std::string_view path) {
  // c_str() would end at an embedded NUL, and open would act on a shorter path than the one given.
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string terminated(path);
  // Non-blocking so that a path naming a FIFO without a writer cannot hang the host's thread;
  // regular files read the same either way.
  int fd;
  do {
    fd = ::open(terminated.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  return ReadOnlyFile(fd);
}

std::optional<std::uint64_t> regular_file_size(const ReadOnlyFile& file) {
  struct stat info {};
  if (::fstat(file.native(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::optional<std::size_t> read_at(const ReadOnlyFile& file, std::uint64_t offset,
                                   unsigned char* into, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const std::uint64_t at = offset + done;
    if (at > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    const ssize_t n =
        ::pread(file.native(), into + done, count - done, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    // End of file: the count so far is returned, which may be 0.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::optional<std::vector<unsigned char>> read_to_end_limited(ReadOnlyFile& file, std::size_t cap) {
  std::vector<unsigned char> bytes;
  struct stat info {};
  std::size_t expected = 64 * 1024;
  if (::fstat(file.native(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    expected = static_cast<std::size_t>(info.st_size) + 1;  // one more to see the end
  bytes.resize(expected < cap ? expected : cap);
  std::size_t size = 0;
  while (size < cap) {
    // The size from fstat is only a first guess. A file that has grown, or one that is not
    // regular, fills the buffer, which then doubles up to `cap`.
    if (size == bytes.size()) bytes.resize(bytes.size() * 2 < cap ? bytes.size() * 2 : cap);
    const ssize_t n = ::read(file.native(), bytes.data() + size, bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace velmo::platform
