/*
 * Does the same work as the POSIX side through Win32 handles. open_file_read_only converts the
 * path to UTF-16, opens it and keeps only disk files, so the later functions need not check the
 * type again. Both read loops split large requests, because ReadFile counts in 32 bits.
 */
#include <windows.h>

#include <climits>
#include <cstdint>
#include <string>

#include "platform/file_access.h"

namespace velmo::platform {
namespace {

// The UTF-16 form Windows file names take; nothing for text that is not UTF-8.
std::optional<std::wstring> wide_path(std::string_view path) {
  // The converter takes its length as an int and fails on a length of zero, so both cases are
  // settled before the cast.
  if (path.empty() || path.size() > INT_MAX) return std::nullopt;
  const int size = static_cast<int>(path.size());
  // The first call only measures. With an explicit length the count includes no terminator; the
  // wstring supplies its own.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, wide.data(), n) != n)
    return std::nullopt;
  return wide;
}

}  // namespace

void ReadOnlyFile::close() noexcept {
  if (native_ != kClosed) CloseHandle(native_);
  native_ = kClosed;
}

std::optional<ReadOnlyFile> open_file_read_only(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  const std::optional<std::wstring> wide = wide_path(path);
  if (!wide) return std::nullopt;
  const HANDLE handle = CreateFileW(wide->c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  // The handle has an owner from here on, so the early return below closes it.
  ReadOnlyFile file(handle);
  // A pipe without a writer or a console would block the host's thread in ReadFile.
  if (GetFileType(handle) != FILE_TYPE_DISK) return std::nullopt;
  return file;
}

std::optional<std::uint64_t> regular_file_size(const ReadOnlyFile& file) {
  // Only disk files are ever opened; a directory is refused by CreateFileW itself.
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.native(), &size) || size.QuadPart < 0) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<std::size_t> read_at(const ReadOnlyFile& file, std::uint64_t offset,
                                   unsigned char* into, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const std::uint64_t at = offset + done;
    if (at > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    // The offset travels with each read, so readers sharing the handle need no common position.
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const std::size_t room = count - done;
    // At most 1 GiB per call: 2.5 GiB goes out as 1, 1 and 0.5 GiB when each request is filled.
    const DWORD request = room < (DWORD{1} << 30) ? static_cast<DWORD>(room) : (DWORD{1} << 30);
    DWORD n = 0;
    if (!ReadFile(file.native(), into + done, request, &n, &where)) {
      // A read that starts at or past the end with an explicit offset reports this error rather
      // than zero bytes; it ends the loop like a normal end of file.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return std::nullopt;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

std::optional<std::vector<unsigned char>> read_to_end_limited(ReadOnlyFile& file, std::size_t cap) {
  std::vector<unsigned char> bytes;
  std::size_t expected = 64 * 1024;
  LARGE_INTEGER size_info{};
  if (GetFileSizeEx(file.native(), &size_info) && size_info.QuadPart > 0)
    expected = static_cast<std::size_t>(size_info.QuadPart) + 1;  // one more to see the end
  // A 1000-byte file with a cap of 4096 gets 1001 bytes. The first read can fill 1000, and the
  // next finds the end in the spare byte without growing the buffer.
  bytes.resize(expected < cap ? expected : cap);
  std::size_t size = 0;
  while (size < cap) {
    if (size == bytes.size()) bytes.resize(bytes.size() * 2 < cap ? bytes.size() * 2 : cap);
    const std::size_t room = bytes.size() - size;
    const DWORD request = room < (DWORD{1} << 30) ? static_cast<DWORD>(room) : (DWORD{1} << 30);
    DWORD n = 0;
    // Without an OVERLAPPED the read continues from the handle's own position, and the end of the
    // file is a success with n at 0.
    if (!ReadFile(file.native(), bytes.data() + size, request, &n, nullptr)) return std::nullopt;
    if (n == 0) break;
    size += n;
  }
  // Cuts off the part of the buffer that no read filled.
  bytes.resize(size);
  return bytes;
}

}  // namespace velmo::platform
