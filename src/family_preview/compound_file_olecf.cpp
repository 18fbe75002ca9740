// The compound-file reader on libolecf, over a libbfio handle whose callbacks read the platform's
// read-only file by position. What libolecf takes on trust, a file's layout and a stream's chain,
// is checked here around it (LayoutCheck, reads_overlap).
#include <libbfio.h>
#include <libolecf.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "family_preview/compound_file.h"
#include "platform/file_access.h"

namespace velmo::family_preview {
namespace {

// A libyal error is built on failure and, for some malformed files, also beside a call that
// succeeds; either way it is dropped here, never printed.
template <class Error, void (*Free)(Error**)>
class LibyalError {
 public:
  LibyalError() = default;
  LibyalError(const LibyalError&) = delete;
  LibyalError& operator=(const LibyalError&) = delete;
  ~LibyalError() {
    if (error_ != nullptr) Free(&error_);
  }
  Error** out() { return &error_; }

 private:
  Error* error_ = nullptr;
};
using OlecfError = LibyalError<libolecf_error_t, libolecf_error_free>;
using BfioError = LibyalError<libbfio_error_t, libbfio_error_free>;

struct FreeItem {
  void operator()(libolecf_item_t* item) const noexcept {
    OlecfError error;
    libolecf_item_free(&item, error.out());
  }
};
using Item = std::unique_ptr<libolecf_item_t, FreeItem>;

struct FreeFile {
  void operator()(libolecf_file_t* file) const noexcept {
    OlecfError close_error, free_error;
    libolecf_file_close(file, close_error.out());
    libolecf_file_free(&file, free_error.out());
  }
};

struct FreeHandle {
  void operator()(libbfio_handle_t* handle) const noexcept {
    BfioError error;
    libbfio_handle_free(&handle, error.out());
  }
};

// One read that libolecf made of the file: where, and how many bytes.
struct Span {
  std::uint64_t offset;
  std::size_t size;
};

// libolecf reads one sector at a time, 64 or 512 bytes, also where a stream's sectors follow
// one another in the file; those reads are served from a window of the file read in one go.
constexpr std::size_t WINDOW_BYTES = 64 * 1024;

// What the libbfio callbacks read from: the open file, and the position libolecf seeks to.
struct FileSource {
  FileSource(const platform::ReadOnlyFile& f, std::uint64_t s) : file(&f), size(s) {}
  const platform::ReadOnlyFile* file;
  std::uint64_t size;
  std::uint64_t position = 0;
  std::vector<Span>* reads = nullptr;  // every read is noted here while a stream is read
  std::unique_ptr<unsigned char[]> window;
  std::uint64_t window_offset = 0;
  std::size_t window_size = 0;
  // What a callback caught (an allocation that failed), thrown again once libolecf has returned.
  std::exception_ptr failure;

  void throw_failure() {
    if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
  }

  // Reads `count` bytes at the position, fewer only at the end of the file.
  std::optional<std::size_t> read(unsigned char* into, std::size_t count) {
    if (position >= window_offset && position - window_offset <= window_size &&
        count <= window_size - (position - window_offset)) {
      std::memcpy(into, window.get() + (position - window_offset), count);
      return count;
    }
    if (count >= WINDOW_BYTES || position >= size)
      return platform::read_at(*file, position, into, count);
    if (!window) window = std::make_unique_for_overwrite<unsigned char[]>(WINDOW_BYTES);
    window_size = 0;
    const auto n = platform::read_at(
        *file, position, window.get(),
        static_cast<std::size_t>(std::min<std::uint64_t>(WINDOW_BYTES, size - position)));
    if (!n) return std::nullopt;
    window_offset = position;
    window_size = *n;
    const std::size_t served = std::min(count, *n);
    std::memcpy(into, window.get(), served);
    return served;
  }
};

FileSource& source(intptr_t* io_handle) { return *reinterpret_cast<FileSource*>(io_handle); }

// The file is open before libolecf sees it and is closed by its owner, not through the handle.
int source_open(intptr_t*, int, libbfio_error_t**) { return 1; }
int source_close(intptr_t*, libbfio_error_t**) { return 0; }
int source_is_open(intptr_t*, libbfio_error_t**) { return 1; }
int source_exists(intptr_t*, libbfio_error_t**) { return 1; }

// Called from C, which an exception must not cross: libolecf and libbfio would leave their locks
// held and their buffers behind.
ssize_t source_read(intptr_t* io_handle, uint8_t* into, size_t count, libbfio_error_t**) noexcept {
  FileSource& s = source(io_handle);
  if (count > static_cast<std::size_t>(std::numeric_limits<ssize_t>::max())) return -1;
  try {
    const auto n = s.read(into, count);
    if (!n) return -1;
    if (s.reads != nullptr) s.reads->push_back({s.position, *n});
    s.position += *n;
    return static_cast<ssize_t>(*n);
  } catch (...) {
    s.failure = std::current_exception();
    return -1;
  }
}

off64_t source_seek(intptr_t* io_handle, off64_t offset, int whence, libbfio_error_t**) {
  FileSource& s = source(io_handle);
  const std::uint64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? s.position
                             : whence == SEEK_END ? s.size
                                                  : std::numeric_limits<std::uint64_t>::max();
  constexpr auto MAX_OFFSET = static_cast<std::uint64_t>(std::numeric_limits<off64_t>::max());
  if (base > MAX_OFFSET) return -1;
  const auto from = static_cast<off64_t>(base);
  if (offset < -from || offset > static_cast<off64_t>(MAX_OFFSET - base)) return -1;
  s.position = static_cast<std::uint64_t>(from + offset);
  return static_cast<off64_t>(s.position);
}

int source_get_size(intptr_t* io_handle, size64_t* size, libbfio_error_t**) {
  *size = source(io_handle).size;
  return 1;
}

std::uint32_t le(const unsigned char* at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | at[i];
  return v;
}

// What libolecf would trust of a file, checked before it opens the file. It sizes its buffers and
// tables from the header's fields before reading any of them; it goes on with a FAT it could not
// read whole, the rest of its table never written; it leaks a sector's buffer when a sector of
// the mini FAT's chain cannot be read; and it leaks every directory entry that its walk of the
// directory tree from the root does not reach. Here the header must hold a layout the format
// allows (512-byte sectors in version 3, 4096-byte ones in version 4, 64-byte mini sectors,
// little-endian), every table it counts must fit in the file, every FAT sector and the chains of
// the mini FAT and the directory must lie inside the file, and the walk must reach every entry of
// the directory once.
class LayoutCheck {
 public:
  explicit LayoutCheck(FileSource& source) : source_(source) {}

  bool passes() {
    if (!read(0, header_, sizeof header_)) return false;
    static const unsigned char SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (std::memcmp(header_, SIGNATURE, sizeof SIGNATURE) != 0) return false;
    const std::uint32_t major = le(header_ + 0x1A, 2);
    shift_ = le(header_ + 0x1E, 2);
    if (le(header_ + 0x1C, 2) != 0xFFFE || le(header_ + 0x20, 2) != 6) return false;
    if (!((major == 3 && shift_ == 9) || (major == 4 && shift_ == 12))) return false;
    sectors_ = source_.size >> shift_;  // the header's own sector is counted too
    fat_sectors_ = le(header_ + 0x2C, 4);
    if (std::uint64_t{fat_sectors_} + le(header_ + 0x40, 4) + le(header_ + 0x48, 4) >= sectors_)
      return false;
    return fat_sectors_inside() && mini_fat_chain_inside() && directory_reached_whole();
  }

 private:
  static constexpr std::uint32_t END_OF_CHAIN = 0xFFFFFFFE, FREE = 0xFFFFFFFF;

  bool read(std::uint64_t at, unsigned char* into, std::size_t count) {
    source_.position = at;
    const auto n = source_.read(into, count);
    return n && *n == count;
  }
  bool inside(std::uint32_t sector) const { return sector + std::uint64_t{1} < sectors_; }
  std::uint64_t offset(std::uint32_t sector) const { return (std::uint64_t{sector} + 1) << shift_; }
  std::uint32_t per_sector() const { return 1u << (shift_ - 2); }

  // Where the FAT's sectors lie: the header lists the first 109, the DIFAT sectors the rest.
  bool fat_sectors_inside() {
    for (std::uint32_t k = 0; k < 109; ++k) fat_places_.push_back(le(header_ + 0x4C + 4 * k, 4));
    std::uint32_t sector = le(header_ + 0x44, 4);
    std::vector<unsigned char> block(std::size_t{1} << shift_);
    for (std::uint32_t k = le(header_ + 0x48, 4);
         k > 0 && sector != END_OF_CHAIN && fat_places_.size() < fat_sectors_; --k) {
      if (!inside(sector) || !read(offset(sector), block.data(), block.size())) return false;
      for (std::uint32_t i = 0; i + 1 < per_sector(); ++i)
        fat_places_.push_back(le(block.data() + 4 * i, 4));
      sector = le(block.data() + 4 * (per_sector() - 1), 4);
    }
    if (fat_places_.size() < fat_sectors_) return false;
    fat_places_.resize(fat_sectors_);
    return std::all_of(fat_places_.begin(), fat_places_.end(),
                       [&](std::uint32_t place) { return inside(place); });
  }

  // The FAT's entry for `sector`, nothing when the FAT has none.
  std::optional<std::uint32_t> fat_entry(std::uint32_t sector) {
    const std::uint32_t k = sector / per_sector();
    unsigned char entry[4];
    if (k >= fat_places_.size() ||
        !read(offset(fat_places_[k]) + 4 * (sector % per_sector()), entry, sizeof entry))
      return std::nullopt;
    return le(entry, 4);
  }

  bool mini_fat_chain_inside() {
    std::uint32_t sector = le(header_ + 0x3C, 4);
    for (std::uint32_t k = le(header_ + 0x40, 4); k > 0 && sector != END_OF_CHAIN; --k) {
      if (!inside(sector)) return false;
      const auto next = fat_entry(sector);
      if (!next) return false;
      sector = *next;
    }
    return true;
  }

  // libolecf's walk: from the root's child, each entry's left and right siblings and its child,
  // a child of 0 (the root) taken as none.
  bool directory_reached_whole() {
    struct Entry {
      unsigned char type;
      std::uint32_t left, right, child;
    };
    std::vector<Entry> entries;
    std::vector<bool> seen(sectors_);
    unsigned char block[128];
    for (std::uint32_t sector = le(header_ + 0x30, 4); sector != END_OF_CHAIN && sector != FREE;) {
      if (!inside(sector)) return false;
      if (seen[sector]) break;  // libolecf stops where the chain comes back
      seen[sector] = true;
      for (std::uint64_t at = offset(sector); at < offset(sector + 1); at += sizeof block) {
        if (!read(at, block, sizeof block)) return false;
        entries.push_back(
            {block[0x42], le(block + 0x44, 4), le(block + 0x48, 4), le(block + 0x4C, 4)});
      }
      const auto next = fat_entry(sector);
      if (!next) return false;
      sector = *next;
    }
    if (entries.empty() || entries[0].type != 5) return false;
    std::vector<bool> reached(entries.size());
    reached[0] = true;
    std::vector<std::uint32_t> pending;
    const auto reach = [&](std::uint32_t index) {
      if (index >= entries.size() || entries[index].type == 0 || reached[index]) return false;
      reached[index] = true;
      pending.push_back(index);
      return true;
    };
    if (entries[0].child != FREE && entries[0].child != 0 && !reach(entries[0].child)) return false;
    while (!pending.empty()) {
      const Entry e = entries[pending.back()];
      pending.pop_back();
      if ((e.left != FREE && !reach(e.left)) || (e.right != FREE && !reach(e.right)) ||
          (e.child != FREE && e.child != 0 && !reach(e.child)))
        return false;
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].type != 0 && !reached[i]) return false;
    return true;
  }

  FileSource& source_;
  unsigned char header_[512];
  std::uint32_t shift_ = 0, fat_sectors_ = 0;
  std::uint64_t sectors_ = 0;
  std::vector<std::uint32_t> fat_places_;
};

// libolecf follows a stream's chain for as many sectors as the stream's length asks, also round
// a loop; in a sound chain no byte of the file is read twice.
bool reads_overlap(std::vector<Span>& reads) {
  const auto before = [](const Span& a, const Span& b) { return a.offset < b.offset; };
  // A stream's sectors mostly follow one another in the file, their reads already in order.
  if (!std::is_sorted(reads.begin(), reads.end(), before))
    std::sort(reads.begin(), reads.end(), before);
  for (std::size_t i = 1; i < reads.size(); ++i)
    if (reads[i].offset - reads[i - 1].offset < reads[i - 1].size) return true;
  return false;
}

}  // namespace

struct CompoundFile::State {
  explicit State(platform::ReadOnlyFile f, std::uint64_t size)
      : file(std::move(f)), source(file, size) {}
  // Declared in the order they are built; each reads through the ones before it.
  platform::ReadOnlyFile file;
  FileSource source;
  std::unique_ptr<libbfio_handle_t, FreeHandle> handle;
  std::unique_ptr<libolecf_file_t, FreeFile> olecf;
};

struct CompoundStream::State {
  FileSource* source;
  Item item;
  std::vector<Span> reads;
};

CompoundFile::CompoundFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
CompoundFile::CompoundFile(CompoundFile&&) noexcept = default;
CompoundFile::~CompoundFile() = default;
CompoundStream::CompoundStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
CompoundStream::CompoundStream(CompoundStream&&) noexcept = default;
CompoundStream::~CompoundStream() = default;

std::optional<CompoundFile> open_compound_file(std::string_view path) {
  auto file = platform::open_file_read_only(path);
  if (!file) return std::nullopt;
  const auto size = platform::regular_file_size(*file);
  if (!size) return std::nullopt;
  auto state = std::make_unique<CompoundFile::State>(std::move(*file), *size);
  if (!LayoutCheck(state->source).passes()) return std::nullopt;
  state->source.position = 0;

  libbfio_handle_t* handle = nullptr;
  BfioError handle_error;
  if (libbfio_handle_initialize(&handle, reinterpret_cast<intptr_t*>(&state->source), nullptr,
                                nullptr, source_open, source_close, source_read, nullptr,
                                source_seek, source_exists, source_is_open, source_get_size, 0,
                                handle_error.out()) != 1)
    return std::nullopt;
  state->handle.reset(handle);

  libolecf_file_t* olecf = nullptr;
  OlecfError init_error;
  if (libolecf_file_initialize(&olecf, init_error.out()) != 1) return std::nullopt;
  state->olecf.reset(olecf);
  OlecfError open_error;
  const int opened =
      libolecf_file_open_file_io_handle(olecf, handle, LIBOLECF_OPEN_READ, open_error.out());
  state->source.throw_failure();
  if (opened != 1) return std::nullopt;
  return CompoundFile(std::move(state));
}

std::optional<CompoundStream> open_compound_stream(CompoundFile& file,
                                                   std::string_view stream_path) {
  if (stream_path.empty() || stream_path.front() != '/') return std::nullopt;
  libolecf_item_t* raw = nullptr;
  {
    OlecfError error;
    if (libolecf_file_get_root_item(file.state().olecf.get(), &raw, error.out()) != 1)
      return std::nullopt;
  }
  Item node(raw);
  std::string_view rest = stream_path.substr(1);
  uint8_t type = LIBOLECF_ITEM_TYPE_ROOT_STORAGE;
  for (;;) {
    const std::string_view name = rest.substr(0, rest.find('/'));
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    if (type == LIBOLECF_ITEM_TYPE_STREAM) return std::nullopt;  // a stream holds no children
    raw = nullptr;
    OlecfError find_error;
    if (libolecf_item_get_sub_item_by_utf8_name(node.get(),
                                                reinterpret_cast<const uint8_t*>(name.data()),
                                                name.size(), &raw, find_error.out()) != 1)
      return std::nullopt;
    node.reset(raw);
    // The lookup is taken on trust for finding, not for matching: the name must be the same
    // bytes.
    std::size_t name_size = 0;
    OlecfError size_error, name_error, type_error;
    if (libolecf_item_get_utf8_name_size(node.get(), &name_size, size_error.out()) != 1 ||
        name_size != name.size() + 1)
      return std::nullopt;
    std::string held(name_size, '\0');
    if (libolecf_item_get_utf8_name(node.get(), reinterpret_cast<uint8_t*>(held.data()), name_size,
                                    name_error.out()) != 1 ||
        std::string_view(held.data(), name.size()) != name ||
        libolecf_item_get_type(node.get(), &type, type_error.out()) != 1)
      return std::nullopt;
    if (name.size() == rest.size()) break;
    rest.remove_prefix(name.size() + 1);
  }
  if (type != LIBOLECF_ITEM_TYPE_STREAM) return std::nullopt;
  auto state = std::make_unique<CompoundStream::State>();
  state->source = &file.state().source;
  state->item = std::move(node);
  return CompoundStream(std::move(state));
}

std::uint64_t compound_stream_length(CompoundStream& stream) {
  uint32_t size = 0;
  OlecfError error;
  return libolecf_item_get_size(stream.state().item.get(), &size, error.out()) == 1 ? size : 0;
}

std::optional<std::size_t> read_compound_stream(CompoundStream& stream, unsigned char* into,
                                                std::size_t count) {
  CompoundStream::State& s = stream.state();
  OlecfError offset_error;
  off64_t at = 0;
  if (libolecf_stream_get_offset(s.item.get(), &at, offset_error.out()) != 1 || at < 0)
    return std::nullopt;
  const std::uint64_t length = compound_stream_length(stream);
  if (static_cast<std::uint64_t>(at) >= length || count == 0) return 0;
  const std::size_t n = static_cast<std::size_t>(
      std::min<std::uint64_t>(count, length - static_cast<std::uint64_t>(at)));
  s.source->reads = &s.reads;
  OlecfError read_error;
  const ssize_t read = libolecf_stream_read_buffer(s.item.get(), into, n, read_error.out());
  s.source->reads = nullptr;
  s.source->throw_failure();
  if (read != static_cast<ssize_t>(n) || reads_overlap(s.reads)) return std::nullopt;
  return n;
}

}  // namespace velmo::family_preview
