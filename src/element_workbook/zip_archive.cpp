/*
 * Reads a ZIP archive from memory through minizip, whose file hooks are replaced by functions over
 * a MemorySource. open_zip_archive walks the central directory once and records each entry with
 * its directory position; open_entry later jumps back to that position, and read_entry hands out
 * the inflated bytes. A single entry is open at a time, and the count of inflated bytes carries on
 * from one entry to the next.
 */
#include "element_workbook/zip_archive.h"

#include <unzip.h>

#include <cstring>

namespace velmo::element_workbook {

// The archive's bytes as minizip's file: its file-function hooks read from memory.
struct MemorySource {
  std::span<const unsigned char> bytes;
  std::uint64_t position = 0;
};

namespace {

voidpf open_memory(voidpf, const void* source, int) { return const_cast<void*>(source); }

uLong read_memory(voidpf, voidpf stream, void* buf, uLong size) {
  auto& s = *static_cast<MemorySource*>(stream);
  // seek_memory keeps position within the size, so this cannot wrap. With 10 bytes, position 8 and
  // size 4, the read is cut to 2.
  const std::uint64_t left = s.bytes.size() - s.position;
  const std::uint64_t n = size < left ? size : left;
  std::memcpy(buf, s.bytes.data() + s.position, static_cast<std::size_t>(n));
  s.position += n;
  return static_cast<uLong>(n);
}

uLong write_memory(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T tell_memory(voidpf, voidpf stream) { return static_cast<MemorySource*>(stream)->position; }

long seek_memory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto& s = *static_cast<MemorySource*>(stream);
  std::uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR)
    base = s.position;
  else if (origin == ZLIB_FILEFUNC_SEEK_END)
    base = s.bytes.size();
  else if (origin != ZLIB_FILEFUNC_SEEK_SET)
    return -1;
  // Written as a subtraction because base + offset could overflow; base is never beyond the size.
  // From position 40 of 100, an offset of 60 reaches the end and 61 is refused.
  if (offset > s.bytes.size() - base) return -1;
  s.position = base + offset;
  return 0;
}

int close_memory(voidpf, voidpf) { return 0; }
int error_memory(voidpf, voidpf) { return 0; }

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

std::unique_ptr<ZipArchive> open_zip_archive(std::span<const unsigned char> bytes,
                                             std::uint64_t inflate_limit) {
  std::unique_ptr<ZipArchive> archive(new ZipArchive());
  archive->source_ = std::make_unique<MemorySource>();
  archive->source_->bytes = bytes;
  archive->inflate_limit_ = inflate_limit;
  zlib_filefunc64_def hooks{};
  hooks.zopen64_file = open_memory;
  hooks.zread_file = read_memory;
  hooks.zwrite_file = write_memory;
  hooks.ztell64_file = tell_memory;
  hooks.zseek64_file = seek_memory;
  hooks.zclose_file = close_memory;
  hooks.zerror_file = error_memory;
  archive->handle_ = unzOpen2_64(archive->source_.get(), &hooks);
  if (archive->handle_ == nullptr) return nullptr;

  unz_global_info64 global{};
  if (unzGetGlobalInfo64(archive->handle_, &global) != UNZ_OK) return nullptr;
  if (global.number_entry == 0) return archive;
  int status = unzGoToFirstFile(archive->handle_);
  while (status == UNZ_OK) {
    unz_file_info64 info{};
    // This call fetches the sizes alone; the name is read by a second call, once its string has
    // the length to hold it.
    if (unzGetCurrentFileInfo64(archive->handle_, &info, nullptr, 0, nullptr, 0, nullptr, 0) !=
        UNZ_OK)
      return nullptr;
    ZipEntry entry;
    entry.name.resize(info.size_filename);
    if (unzGetCurrentFileInfo64(archive->handle_, nullptr, entry.name.data(), info.size_filename,
                                nullptr, 0, nullptr, 0) != UNZ_OK)
      return nullptr;
    entry.uncompressed_size = info.uncompressed_size;
    entry.flags = static_cast<std::uint16_t>(info.flag);
    unz64_file_pos position{};
    if (unzGetFilePos64(archive->handle_, &position) != UNZ_OK) return nullptr;
    entry.directory_position = position.pos_in_zip_directory;
    entry.entry_number = position.num_of_file;
    archive->entries_.push_back(std::move(entry));
    status = unzGoToNextFile(archive->handle_);
  }
  // Another status means the walk broke off, so a partly read directory is not returned as if
  // complete.
  if (status != UNZ_END_OF_LIST_OF_FILE) return nullptr;
  return archive;
}

ZipArchive::~ZipArchive() {
  if (handle_ == nullptr) return;
  if (entry_open_) unzCloseCurrentFile(handle_);
  // source_ is still alive here, since members are destroyed after this body, and the hooks may
  // use it until the handle is closed.
  unzClose(handle_);
}

const ZipEntry* ZipArchive::find(std::string_view name) const {
  for (const ZipEntry& entry : entries_) {
    if (entry.name.size() != name.size()) continue;
    std::size_t i = 0;
    while (i < name.size() && fold(entry.name[i]) == fold(name[i])) ++i;
    if (i == name.size()) return &entry;
  }
  return nullptr;
}

bool ZipArchive::open_entry(const ZipEntry& entry) {
  if (entry_open_) unzCloseCurrentFile(handle_);
  // Cleared first, so that a failed jump or open leaves no entry for read_entry to use.
  entry_open_ = false;
  unz64_file_pos position{entry.directory_position, entry.entry_number};
  if (unzGoToFilePos64(handle_, &position) != UNZ_OK) return false;
  if (unzOpenCurrentFile(handle_) != UNZ_OK) return false;
  entry_open_ = true;
  remaining_ = entry.uncompressed_size;
  return true;
}

std::ptrdiff_t ZipArchive::read_entry(char* out, std::size_t capacity) {
  if (!entry_open_) return -1;
  // Tested before the limit, so an archive that inflates to exactly its limit can still finish its
  // last entry.
  if (remaining_ == 0) {
    // minizip stops at the recorded size; the checksum then tells whether more data followed.
    entry_open_ = false;
    return unzCloseCurrentFile(handle_) == UNZ_OK ? 0 : -1;
  }
  std::uint64_t want = capacity < remaining_ ? capacity : remaining_;
  // inflated_ never passes the limit, so the difference cannot wrap. With a limit of 100, 90
  // already inflated and 50 left in the entry, at most 10 more are read, and after them the call
  // returns -1.
  if (want > inflate_limit_ - inflated_) want = inflate_limit_ - inflated_;
  if (want == 0) return -1;
  // Keeps the count within both the unsigned argument and the int result.
  if (want > (1u << 30)) want = 1u << 30;
  const int n = unzReadCurrentFile(handle_, out, static_cast<unsigned>(want));
  if (n <= 0) return -1;  // damaged data, or data that ends before its recorded size
  remaining_ -= static_cast<std::uint64_t>(n);
  inflated_ += static_cast<std::uint64_t>(n);
  return n;
}

}  // namespace velmo::element_workbook
