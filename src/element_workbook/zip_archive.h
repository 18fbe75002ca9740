// A ZIP archive held in memory: its central directory, and its entries inflated in chunks that
// never pass an entry's recorded size nor the archive's inflation limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::element_workbook {

struct ZipEntry {
  std::string name;  // the stored name bytes
  std::uint64_t uncompressed_size = 0;
  std::uint16_t flags = 0;  // general-purpose bit flags
  std::uint64_t directory_position = 0;
  std::uint64_t entry_number = 0;
};

struct MemorySource;

class ZipArchive {
 public:
  friend std::unique_ptr<ZipArchive> open_zip_archive(std::span<const unsigned char> bytes,
                                                      std::uint64_t inflate_limit);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // In central-directory order.
  const std::vector<ZipEntry>& entries() const { return entries_; }
  // The first entry whose name equals `name` with ASCII letters folded, as part names compare.
  const ZipEntry* find(std::string_view name) const;

  // Starts inflating `entry`; false when it cannot be read (unknown method, damaged header).
  bool open_entry(const ZipEntry& entry);
  // The next bytes of the open entry into `out`: their count, 0 at the end once the entry's
  // size and checksum are confirmed, or -1 when it is damaged, lies about its size or would
  // pass the inflation limit.
  std::ptrdiff_t read_entry(char* out, std::size_t capacity);

 private:
  ZipArchive() = default;

  std::unique_ptr<MemorySource> source_;
  void* handle_ = nullptr;
  std::vector<ZipEntry> entries_;
  std::uint64_t inflate_limit_ = 0;
  std::uint64_t inflated_ = 0;
  std::uint64_t remaining_ = 0;  // of the open entry
  bool entry_open_ = false;
};

// The archive in `bytes` (which must outlive it), or null when they hold no readable archive.
// At most `inflate_limit` bytes are ever inflated from it, all entries together.
std::unique_ptr<ZipArchive> open_zip_archive(std::span<const unsigned char> bytes,
                                             std::uint64_t inflate_limit);

}  // namespace velmo::element_workbook
