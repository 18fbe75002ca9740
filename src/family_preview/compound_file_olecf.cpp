// The compound-file reader on libolecf, over a libbfio handle whose callbacks read the platform's
// read-only file by position. What libolecf takes on trust, a file's layout and a stream's chain,
// is checked here around it (LayoutCheck, reads_overlap). A stream in regular sectors is read
// here rather than by libolecf (read_regular_sectors), once libolecf has found it.
#include <libbfio.h>
#include <libolecf.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "family_preview/compound_file.h"
#include "family_preview/family_preview.h"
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

// One entry of the directory as the file holds it.
struct DirectoryEntry {
  unsigned char name[64];    // UTF-16LE
  std::uint16_t name_bytes;  // with the terminating NUL
  unsigned char type;
  std::uint32_t left, right, child, start, size;
};

// What LayoutCheck learns of a file that passes, kept for reading streams in regular sectors.
struct Layout {
  std::uint32_t shift = 0;
  std::uint32_t mini_cutoff = 0;  // streams this long and longer lie in regular sectors
  std::vector<std::uint32_t> fat_places;
  std::vector<DirectoryEntry> entries;
};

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
  LayoutCheck(FileSource& source, Layout& layout) : source_(source), layout_(layout) {}

  bool passes() {
    if (!read(0, header_, sizeof header_)) return false;
    static const unsigned char SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (std::memcmp(header_, SIGNATURE, sizeof SIGNATURE) != 0) return false;
    const std::uint32_t major = le(header_ + 0x1A, 2);
    const std::uint32_t shift = le(header_ + 0x1E, 2);
    if (le(header_ + 0x1C, 2) != 0xFFFE || le(header_ + 0x20, 2) != 6) return false;
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12))) return false;
    layout_.shift = shift;
    layout_.mini_cutoff = le(header_ + 0x38, 4);
    sectors_ = source_.size >> layout_.shift;  // the header's own sector is counted too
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
  std::uint64_t offset(std::uint32_t sector) const {
    return (std::uint64_t{sector} + 1) << layout_.shift;
  }
  std::uint32_t per_sector() const { return 1u << (layout_.shift - 2); }

  // Where the FAT's sectors lie: the header lists the first 109, the DIFAT sectors the rest.
  bool fat_sectors_inside() {
    std::vector<std::uint32_t>& places = layout_.fat_places;
    for (std::uint32_t k = 0; k < 109; ++k) places.push_back(le(header_ + 0x4C + 4 * k, 4));
    std::uint32_t sector = le(header_ + 0x44, 4);
    std::vector<unsigned char> block(std::size_t{1} << layout_.shift);
    for (std::uint32_t k = le(header_ + 0x48, 4);
         k > 0 && sector != END_OF_CHAIN && places.size() < fat_sectors_; --k) {
      if (!inside(sector) || !read(offset(sector), block.data(), block.size())) return false;
      for (std::uint32_t i = 0; i + 1 < per_sector(); ++i)
        places.push_back(le(block.data() + 4 * i, 4));
      sector = le(block.data() + 4 * (per_sector() - 1), 4);
    }
    if (places.size() < fat_sectors_) return false;
    places.resize(fat_sectors_);
    return std::all_of(places.begin(), places.end(),
                       [&](std::uint32_t place) { return inside(place); });
  }

  // The FAT's entry for `sector`, nothing when the FAT has none.
  std::optional<std::uint32_t> fat_entry(std::uint32_t sector) {
    const std::uint32_t k = sector / per_sector();
    unsigned char entry[4];
    if (k >= layout_.fat_places.size() ||
        !read(offset(layout_.fat_places[k]) + 4 * (sector % per_sector()), entry, sizeof entry))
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
    std::vector<DirectoryEntry>& entries = layout_.entries;
    std::vector<bool> seen(sectors_);
    unsigned char block[128];
    for (std::uint32_t sector = le(header_ + 0x30, 4); sector != END_OF_CHAIN && sector != FREE;) {
      if (!inside(sector)) return false;
      if (seen[sector]) break;  // libolecf stops where the chain comes back
      seen[sector] = true;
      for (std::uint64_t at = offset(sector); at < offset(sector + 1); at += sizeof block) {
        if (!read(at, block, sizeof block)) return false;
        DirectoryEntry& entry = entries.emplace_back();
        std::memcpy(entry.name, block, sizeof entry.name);
        entry.name_bytes = static_cast<std::uint16_t>(le(block + 0x40, 2));
        entry.type = block[0x42];
        entry.left = le(block + 0x44, 4);
        entry.right = le(block + 0x48, 4);
        entry.child = le(block + 0x4C, 4);
        entry.start = le(block + 0x74, 4);
        entry.size = le(block + 0x78, 4);  // the low half, as libolecf takes it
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
      const DirectoryEntry& e = entries[pending.back()];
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
  Layout& layout_;
  unsigned char header_[512];
  std::uint32_t fat_sectors_ = 0;
  std::uint64_t sectors_ = 0;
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

// libolecf reads a stream one sector at a time, some 580 instructions each through libbfio; a
// stream in regular sectors is read here instead, each run of consecutive sectors of its chain in
// one read straight into the caller's buffer.

// `name` (UTF-8) as UTF-16 code units; nothing when it is not UTF-8 or longer than an entry holds.
std::optional<std::u16string> utf16_name(std::string_view name) {
  if (!is_valid_utf8(name)) return std::nullopt;
  std::u16string units;
  for (std::size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i++]);
    const int more = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t c = more == 0 ? lead : lead & (0x3F >> more);
    for (int k = 0; k < more; ++k) c = c << 6 | (static_cast<unsigned char>(name[i++]) & 0x3F);
    if (c >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  if (units.size() > 31) return std::nullopt;
  return units;
}

bool named(const DirectoryEntry& entry, const std::u16string& name) {
  if (entry.name_bytes != 2 * (name.size() + 1) || le(entry.name + 2 * name.size(), 2) != 0)
    return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (le(entry.name + 2 * i, 2) != name[i]) return false;
  return true;
}

// The directory entry at `path` ("/Name" or "/Storage/Name"): each name among the children of the
// storage reached so far, the same UTF-16 units. Nothing when none or more than one has it, which
// leaves the stream to libolecf.
std::optional<std::uint32_t> find_entry(const Layout& layout, std::string_view path) {
  const std::vector<DirectoryEntry>& entries = layout.entries;
  std::uint32_t at = 0;
  std::string_view rest = path.substr(1);
  std::vector<std::uint32_t> pending;
  for (;;) {
    const std::string_view part = rest.substr(0, rest.find('/'));
    const auto name = utf16_name(part);
    if (!name) return std::nullopt;
    std::optional<std::uint32_t> found;
    const auto visit = [&](std::uint32_t index) {
      if (index < entries.size()) pending.push_back(index);  // also not FREE
    };
    if (entries[at].child != 0) visit(entries[at].child);
    // LayoutCheck has walked the tree: each entry hangs below one link, so this ends.
    while (!pending.empty()) {
      const std::uint32_t index = pending.back();
      pending.pop_back();
      if (named(entries[index], *name)) {
        if (found) return std::nullopt;
        found = index;
      }
      visit(entries[index].left);
      visit(entries[index].right);
    }
    if (!found) return std::nullopt;
    at = *found;
    if (part.size() == rest.size()) return at;
    if (entries[at].type != 1) return std::nullopt;
    rest.remove_prefix(part.size() + 1);
  }
}

// The FAT, read a stretch of its sectors at a time: as many as lie one after another in the file
// and the chain can still need, up to 128.
class FatReader {
 public:
  FatReader(const platform::ReadOnlyFile& file, const Layout& layout)
      : file_(file), layout_(layout), links_shift_(layout.shift - 2) {}

  // The link from `sector`, which the FAT must cover, with `ahead` more links to follow after it.
  std::optional<std::uint32_t> next(std::uint32_t sector, std::uint64_t ahead) {
    const std::uint32_t k = sector >> links_shift_;
    if (k - first_ >= count_ &&  // also when k < first_
        !load(k, 1 + (((sector & ((1u << links_shift_) - 1)) + ahead) >> links_shift_)))
      return std::nullopt;
    return le(bytes_.data() + 4 * (std::size_t{sector} - (std::size_t{first_} << links_shift_)), 4);
  }

 private:
  static constexpr std::uint32_t MAX_SECTORS_READ = 128;

  bool load(std::uint32_t k, std::uint64_t wanted) {
    const std::vector<std::uint32_t>& places = layout_.fat_places;
    std::uint32_t n = 1;
    while (n < wanted && n < MAX_SECTORS_READ && k + n < places.size() &&
           places[k + n] == std::uint64_t{places[k + n - 1]} + 1)
      ++n;
    const std::size_t bytes = std::size_t{n} << layout_.shift;
    if (bytes_.size() < bytes) bytes_.resize(bytes);
    count_ = 0;
    const auto read = platform::read_at(
        file_, (std::uint64_t{places[k]} + 1) << layout_.shift, bytes_.data(), bytes);
    if (!read || *read != bytes) return false;
    first_ = k;
    count_ = n;
    return true;
  }

  const platform::ReadOnlyFile& file_;
  const Layout& layout_;
  const std::uint32_t links_shift_;  // a FAT sector holds 2^this links
  std::vector<unsigned char> bytes_;
  std::uint32_t first_ = 0, count_ = 0;
};

// Reads stream bytes `at` to `at + count` (count > 0, within the stream's length) of the stream
// whose chain starts at `start`. Its chain up to the last of them must stay among the sectors
// the FAT covers, with no special value and no sector twice (libolecf would read round a loop),
// and its bytes must be in the file; else nothing, before anything is read into `into`.
std::optional<std::size_t> read_regular_sectors(const platform::ReadOnlyFile& file,
                                                const Layout& layout, std::uint32_t start,
                                                std::uint64_t at, unsigned char* into,
                                                std::size_t count) {
  constexpr std::uint32_t MAX_REGULAR_SECTOR = 0xFFFFFFFA;
  struct Run {
    std::uint32_t first, count;
  };
  // Sectors the FAT has a link for; the values above them mark free and special sectors.
  const std::uint32_t linked = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      MAX_REGULAR_SECTOR, std::uint64_t{layout.fat_places.size()} << (layout.shift - 2)));
  const std::uint64_t last = (at + count - 1) >> layout.shift;
  std::vector<Run> runs;
  Run run{start, 0};
  FatReader fat(file, layout);
  for (std::uint64_t k = 0, sector = start;; ++k) {
    if (sector >= linked) return std::nullopt;
    if (sector != std::uint64_t{run.first} + run.count) {
      runs.push_back(run);
      run = {static_cast<std::uint32_t>(sector), 0};
    }
    ++run.count;
    if (k == last) break;
    const auto next = fat.next(static_cast<std::uint32_t>(sector), last - k - 1);
    if (!next) return std::nullopt;
    sector = *next;
  }
  runs.push_back(run);
  std::vector<Span> spans;
  spans.reserve(runs.size());
  for (const Run& r : runs)
    spans.push_back(
        {(std::uint64_t{r.first} + 1) << layout.shift, std::size_t{r.count} << layout.shift});
  if (reads_overlap(spans)) return std::nullopt;

  const std::uint64_t end = at + count;
  std::uint64_t from = 0;  // the stream byte where the run starts
  for (const Run& piece : runs) {
    const std::uint64_t to = from + (std::uint64_t{piece.count} << layout.shift);
    const std::uint64_t lo = std::max(from, at), hi = std::min(to, end);
    if (lo < hi) {
      const auto bytes = static_cast<std::size_t>(hi - lo);
      const auto read =
          platform::read_at(file, ((std::uint64_t{piece.first} + 1) << layout.shift) + (lo - from),
                            into + (lo - at), bytes);
      if (!read || *read != bytes) return std::nullopt;
    }
    from = to;
  }
  return count;
}

}  // namespace

struct CompoundFile::State {
  explicit State(platform::ReadOnlyFile f, std::uint64_t size)
      : file(std::move(f)), source(file, size) {}
  // Declared in the order they are built; each reads through the ones before it.
  platform::ReadOnlyFile file;
  FileSource source;
  Layout layout;
  std::unique_ptr<libbfio_handle_t, FreeHandle> handle;
  std::unique_ptr<libolecf_file_t, FreeFile> olecf;
};

struct CompoundStream::State {
  FileSource* source;
  Item item;
  std::vector<Span> reads;
  // Set when the stream lies in regular sectors and is read here, not by libolecf.
  const Layout* layout = nullptr;
  std::uint32_t start = 0, length = 0;
  std::uint64_t position = 0;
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
  if (!LayoutCheck(state->source, state->layout).passes()) return std::nullopt;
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
  // Read here only when the entry found here is the one libolecf found, as far as one can tell.
  const Layout& layout = file.state().layout;
  uint32_t size = 0;
  OlecfError length_error;
  if (libolecf_item_get_size(state->item.get(), &size, length_error.out()) == 1 &&
      size >= layout.mini_cutoff) {
    const auto index = find_entry(layout, stream_path);
    if (index && layout.entries[*index].type == LIBOLECF_ITEM_TYPE_STREAM &&
        layout.entries[*index].size == size) {
      state->layout = &layout;
      state->start = layout.entries[*index].start;
      state->length = size;
    }
  }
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
  if (s.layout != nullptr) {
    if (s.position >= s.length || count == 0) return 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, s.length - s.position));
    if (!read_regular_sectors(*s.source->file, *s.layout, s.start, s.position, into, n))
      return std::nullopt;
    s.position += n;
    return n;
  }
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
