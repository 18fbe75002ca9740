/*
 * Builds, byte by byte, the PNGs, preview streams and compound files that the tests read, and
 * calls the exported function on a file written to disk. make_png appends big-endian chunks to a
 * growing buffer. The two compound writers work the other way: they settle the sector counts
 * first, allocate a zero-filled image, then patch little-endian fields at fixed offsets. Their
 * order therefore matters: the header is written with an empty FAT list before that list is
 * filled, and tables are set to FREE before chains are linked. Sector numbers count from the
 * sector after the header.
 */
#include "family_preview/preview_files.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "velmo_core.h"

namespace velmo::family_preview::testing {
namespace {

void put_be32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(v >> shift));
}

void put_chunk(Bytes& out, const char* type, const Bytes& data, bool wrong_crc,
               std::optional<std::uint32_t> recorded_length = {}) {
  // The length field counts the data alone, not the type or the CRC.
  put_be32(out, recorded_length.value_or(static_cast<std::uint32_t>(data.size())));
  // Taken after the length is written, because a PNG chunk's CRC covers the type and the data but
  // not the length.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  // Adding one always gives a different value; 0xFFFFFFFF wraps to 0, which is still wrong.
  put_be32(out, static_cast<std::uint32_t>(crc) + (wrong_crc ? 1 : 0));
}

}  // namespace

Bytes make_png(const PngLayout& layout) {
  Bytes png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  put_be32(ihdr, layout.width);
  put_be32(ihdr, layout.height);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no interlace
  // A length of 13 changes nothing, 12 drops the interlace byte and 14 adds a zero. The chunk
  // length and CRC are computed afterwards, so they agree with the altered data.
  ihdr.resize(layout.ihdr_length, 0);
  put_chunk(png, "IHDR", ihdr, layout.wrong_crcs);

  // A small gradient for images that are small enough to be drawn; the sides of the large
  // test images are what matter, not their pixels.
  const std::uint32_t w = layout.width <= 64 ? layout.width : 1;
  // Each side is cut on its own: a 4096 x 4096 layout gets one row of one pixel, 5 bytes before
  // compression, while its IHDR still records 4096 for both sides.
  const std::uint32_t h = layout.height <= 64 ? layout.height : 1;
  Bytes rows;
  for (std::uint32_t y = 0; y < h; ++y) {
    rows.push_back(0);  // no filter
    // Dividing by the side less one brings the last pixel to full value: for w = 16, x = 15 gives
    // 15 * 255 / 15 = 255. A side of one divides by 1 instead of 0.
    for (std::uint32_t x = 0; x < w; ++x)
      rows.insert(rows.end(),
                  {static_cast<unsigned char>(x * 255 / (w > 1 ? w - 1 : 1)),
                   static_cast<unsigned char>(y * 255 / (h > 1 ? h - 1 : 1)), 160, 255});
  }
  // compressBound is the worst case, so the buffer is large enough; compress2 then overwrites
  // packed_size with the length it really used.
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  Bytes packed(packed_size);
  if (compress2(packed.data(), &packed_size, rows.data(), static_cast<uLong>(rows.size()), 9) !=
      Z_OK)
    throw std::runtime_error("compress2");
  // Without this cut the unused tail of the buffer would become part of the IDAT data.
  packed.resize(packed_size);
  put_chunk(png, "IDAT", packed, layout.wrong_crcs);
  if (layout.filler_bytes != 0) {
    Bytes filler(layout.filler_bytes);
    for (std::size_t i = 0; i < filler.size(); ++i) filler[i] = static_cast<unsigned char>(i * 7);
    // A lower-case first letter marks a PNG chunk as ancillary, so a reader that does not know the
    // type may skip it.
    put_chunk(png, "pvAd", filler, layout.wrong_crcs);
  }
  if (layout.iend) put_chunk(png, "IEND", Bytes(layout.iend_length, 0), layout.wrong_crcs);
  return png;
}

// The PNG begins at offset `header`, which is the offset a search of the stream should report.
Bytes preview_stream(std::size_t header, const Bytes& png, std::size_t trailer) {
  Bytes stream(header, 0xAB);
  stream.insert(stream.end(), png.begin(), png.end());
  stream.insert(stream.end(), trailer, 0xCD);
  return stream;
}

namespace {

constexpr std::size_t SECTOR = 512, MINI_SECTOR = 64, MINI_CUTOFF = 4096, ENTRY = 128;
// FREE and NO_STREAM share a value but not a place: FREE fills allocation tables, NO_STREAM fills
// the tree links of directory entries.
constexpr std::uint32_t FREE = 0xFFFFFFFF, END_OF_CHAIN = 0xFFFFFFFE, FAT_SECTOR = 0xFFFFFFFD,
                        DIFAT_SECTOR = 0xFFFFFFFC, NO_STREAM = 0xFFFFFFFF;

// Overwrites bytes in place, low byte first, with no bounds check; the file must already have its
// full size. The PNG helpers above append, high byte first.
void put16(Bytes& file, std::size_t at, std::uint16_t v) {
  file[at] = static_cast<unsigned char>(v);
  file[at + 1] = static_cast<unsigned char>(v >> 8);
}

void put32(Bytes& file, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Rounds up: 65 bytes in units of 64 give 128 / 64 = 2, and 0 bytes give 0, so empty parts take no
// sectors.
std::size_t sectors_for(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit; }

// The header of a version-3 file with 512-byte sectors, its DIFAT entries left to the caller.
void put_header(Bytes& file, std::uint32_t fat_sectors, std::uint32_t first_directory,
                std::uint32_t first_mini_fat, std::uint32_t mini_fat_sectors,
                std::uint32_t first_difat, std::uint32_t difat_sectors) {
  static const unsigned char SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(SIGNATURE, SIGNATURE + 8, file.begin());
  put16(file, 0x18, 0x003E);  // minor version
  put16(file, 0x1A, 0x0003);  // major version: 512-byte sectors
  put16(file, 0x1C, 0xFFFE);  // little-endian
  put16(file, 0x1E, 9);       // sector shift
  put16(file, 0x20, 6);       // mini sector shift
  put32(file, 0x2C, fat_sectors);
  put32(file, 0x30, first_directory);
  put32(file, 0x38, MINI_CUTOFF);
  put32(file, 0x3C, first_mini_fat);
  put32(file, 0x40, mini_fat_sectors);
  put32(file, 0x44, first_difat);
  put32(file, 0x48, difat_sectors);
  // The rest of the header is the list of FAT sectors, (512 - 76) / 4 = 109 entries. Callers fill
  // in their entries after this call, since it would wipe earlier ones.
  for (std::size_t at = 0x4C; at < SECTOR; at += 4) put32(file, at, FREE);
}

// One directory entry, its tree links unset; `type` 1 storage, 2 stream, 5 root.
void put_entry(Bytes& file, std::size_t at, const std::string& name, unsigned char type,
               std::uint32_t start, std::uint64_t size) {
  // Each ASCII character becomes one UTF-16 unit. Stopping at 31 leaves the last unit of the
  // 64-byte field as the zero terminator, which comes from the zero-filled file.
  for (std::size_t i = 0; i < name.size() && i < 31; ++i)
    put16(file, at + 2 * i, static_cast<unsigned char>(name[i]));
  // The length is in bytes and counts the terminator: "Root Entry" has 10 characters and gives 2 *
  // 11 = 22.
  put16(file, at + 0x40, static_cast<std::uint16_t>(2 * (name.size() + 1)));
  file[at + 0x42] = type;
  file[at + 0x43] = 1;  // black
  put32(file, at + 0x44, NO_STREAM);
  put32(file, at + 0x48, NO_STREAM);
  put32(file, at + 0x4C, NO_STREAM);
  put32(file, at + 0x74, start);
  put32(file, at + 0x78, static_cast<std::uint32_t>(size));
  put32(file, at + 0x7C, static_cast<std::uint32_t>(size >> 32));
}

// An entry of the directory being built; its index in the node vector is its directory index.
// `bytes` points into the caller's entries, which must outlive the node, and is null for storages,
// so `storage` has to be tested before it is followed.
struct Node {
  Node(std::string n, bool is_storage, const Bytes* b = nullptr)
      : name(std::move(n)), storage(is_storage), bytes(b) {}
  std::string name;
  bool storage;
  const Bytes* bytes;
  std::vector<std::size_t> children;  // directory indices
  // A mini sector number for streams under the cutoff, a regular sector number for longer ones.
  // Empty streams keep END_OF_CHAIN.
  std::uint32_t start = END_OF_CHAIN;
};

// The format's order of sibling names: shorter first, then by upper-cased characters.
bool name_before(const std::string& a, const std::string& b) {
  // Length decides before spelling, so "Z" comes before "AA".
  if (a.size() != b.size()) return a.size() < b.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int x = std::toupper(static_cast<unsigned char>(a[i]));
    const int y = std::toupper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  // Names that differ only in case compare as equal both ways, which std::sort needs for a
  // consistent order.
  return false;
}

}  // namespace

Bytes write_compound_file(const std::vector<CompoundEntry>& entries) {
  std::vector<Node> nodes{Node("Root Entry", true)};
  for (const CompoundEntry& entry : entries) {
    // Node 0 is the root, so each path is walked from there. The loop takes one storage name off
    // the front per turn, and what is left is the stream's name: "A/B" makes or finds storage A,
    // then adds stream B to it.
    std::size_t parent = 0;
    std::string rest = entry.path;
    for (std::size_t slash; (slash = rest.find('/')) != std::string::npos;
         rest.erase(0, slash + 1)) {
      const std::string name = rest.substr(0, slash);
      const auto& siblings = nodes[parent].children;
      const auto found = std::find_if(siblings.begin(), siblings.end(), [&](std::size_t i) {
        return nodes[i].storage && nodes[i].name == name;
      });
      if (found != siblings.end()) {
        parent = *found;
        // The loop's step still runs and erases the part just matched.
        continue;
      }
      // Growing the vector may move the nodes and leave `siblings` dangling, so the parent is
      // looked up again by index.
      nodes.emplace_back(name, true);
      nodes[parent].children.push_back(nodes.size() - 1);
      parent = nodes.size() - 1;
    }
    nodes.emplace_back(rest, false, &entry.bytes);
    nodes[parent].children.push_back(nodes.size() - 1);
  }

  // Streams under the cutoff go to the mini stream, the others to sectors of their own.
  std::size_t mini_units = 0, stream_sectors = 0;
  // This pass gives out mini sector numbers but only counts regular sectors. Streams of 100 and 64
  // bytes start at mini sectors 0 and 2, as the first needs two units.
  for (Node& node : nodes) {
    if (node.storage || node.bytes->empty()) continue;
    if (node.bytes->size() < MINI_CUTOFF) {
      node.start = static_cast<std::uint32_t>(mini_units);
      mini_units += sectors_for(node.bytes->size(), MINI_SECTOR);
    } else {
      stream_sectors += sectors_for(node.bytes->size(), SECTOR);
    }
  }
  const std::size_t directory_sectors = sectors_for(nodes.size() * ENTRY, SECTOR);
  const std::size_t mini_fat_sectors = sectors_for(mini_units * 4, SECTOR);
  const std::size_t mini_stream_sectors = sectors_for(mini_units * MINI_SECTOR, SECTOR);
  const std::size_t data_sectors =
      directory_sectors + mini_fat_sectors + mini_stream_sectors + stream_sectors;
  // The FAT covers itself and the DIFAT sectors that list what the header cannot.
  std::size_t fat_sectors = 1, difat_sectors = 0;
  // More FAT sectors need more FAT entries, so the counts are repeated until they settle. With 128
  // data sectors the first turn finds 129 sectors and asks for 2 FAT sectors, the second finds 130
  // and still asks for 2, and the loop ends.
  for (;;) {
    const std::size_t fat = sectors_for(data_sectors + fat_sectors + difat_sectors, SECTOR / 4);
    // The header lists 109 FAT sectors. A DIFAT sector lists 127 more, its last slot being kept
    // for the link to the next one.
    const std::size_t difat = fat > 109 ? sectors_for(fat - 109, SECTOR / 4 - 1) : 0;
    if (fat == fat_sectors && difat == difat_sectors) break;
    fat_sectors = fat;
    difat_sectors = difat;
  }
  const std::size_t total = fat_sectors + difat_sectors + data_sectors;
  // The extra sector is the header, which has no sector number; this is why sector 0 lies at byte
  // 512.
  Bytes file((1 + total) * SECTOR, 0);
  auto sector = [](std::size_t index) { return SECTOR * (1 + index); };

  // As a writer that streams its entries out lays them: the streams' own sectors first, then the
  // mini stream, the mini FAT, the directory, and the allocation tables last, so that a file cut
  // anywhere loses part of what the reader needs first.
  std::uint32_t next_free = 0;
  const auto first_mini_stream = static_cast<std::uint32_t>(stream_sectors);
  const auto first_mini_fat = static_cast<std::uint32_t>(first_mini_stream + mini_stream_sectors);
  const auto first_directory = static_cast<std::uint32_t>(first_mini_fat + mini_fat_sectors);
  const auto first_difat = static_cast<std::uint32_t>(first_directory + directory_sectors);
  const auto first_fat = static_cast<std::uint32_t>(first_difat + difat_sectors);
  put_header(file, static_cast<std::uint32_t>(fat_sectors), first_directory,
             mini_fat_sectors != 0 ? first_mini_fat : END_OF_CHAIN,
             static_cast<std::uint32_t>(mini_fat_sectors),
             difat_sectors != 0 ? first_difat : END_OF_CHAIN,
             static_cast<std::uint32_t>(difat_sectors));

  // The FAT sectors' places: the header's list, then the DIFAT sectors' lists.
  for (std::size_t k = 0; k < difat_sectors * (SECTOR / 4); ++k)
    put32(file, sector(first_difat) + 4 * k, FREE);
  for (std::uint32_t k = 0; k < fat_sectors; ++k) {
    if (k < 109) {
      put32(file, 0x4C + 4 * k, first_fat + k);
    } else {
      // FAT sector 109 is the first entry of the first DIFAT sector, and FAT sector 236 gives j =
      // 127, the first entry of the second.
      const std::size_t j = k - 109;
      put32(file, sector(first_difat + j / 127) + 4 * (j % 127), first_fat + k);
    }
  }
  for (std::size_t d = 0; d < difat_sectors; ++d)
    put32(file, sector(first_difat + d) + 4 * 127,
          d + 1 < difat_sectors ? static_cast<std::uint32_t>(first_difat + d + 1) : END_OF_CHAIN);

  // Gives the byte position of a sector's FAT entry: index 130 is entry 2 of the second FAT
  // sector.
  auto fat = [&](std::size_t index) {
    return sector(first_fat + index / (SECTOR / 4)) + 4 * (index % (SECTOR / 4));
  };
  for (std::size_t k = 0; k < fat_sectors * (SECTOR / 4); ++k) put32(file, fat(k), FREE);
  auto chain = [&](std::uint32_t first, std::size_t count) {
    // Three sectors from 5 link 5 to 6 and 6 to 7, and 7 ends the chain. A count of zero writes
    // nothing, so absent parts need no test by the caller.
    for (std::size_t k = 0; k < count; ++k)
      put32(file, fat(first + k),
            k + 1 < count ? static_cast<std::uint32_t>(first + k + 1) : END_OF_CHAIN);
  };
  // The allocation tables take up sectors too, and are marked with their own values instead of
  // being chained.
  for (std::uint32_t k = 0; k < fat_sectors; ++k) put32(file, fat(first_fat + k), FAT_SECTOR);
  for (std::size_t d = 0; d < difat_sectors; ++d) put32(file, fat(first_difat + d), DIFAT_SECTOR);
  chain(first_directory, directory_sectors);
  chain(first_mini_fat, mini_fat_sectors);
  chain(first_mini_stream, mini_stream_sectors);

  const std::size_t mini_fat = sector(first_mini_fat);
  for (std::size_t k = 0; k < mini_fat_sectors * (SECTOR / 4); ++k)
    put32(file, mini_fat + 4 * k, FREE);
  // Places the data in the same node order as the counting pass, so the regular sectors used here
  // end just where the mini stream begins.
  for (Node& node : nodes) {
    if (node.storage || node.bytes->empty()) continue;
    const Bytes& bytes = *node.bytes;
    std::size_t at;
    if (bytes.size() < MINI_CUTOFF) {
      const std::size_t units = sectors_for(bytes.size(), MINI_SECTOR);
      for (std::size_t k = 0; k < units; ++k)
        put32(file, mini_fat + 4 * (node.start + k),
              k + 1 < units ? static_cast<std::uint32_t>(node.start + k + 1) : END_OF_CHAIN);
      // The mini stream's sectors are consecutive, so a mini sector number turns into a file
      // position by multiplication alone.
      at = sector(first_mini_stream) + MINI_SECTOR * node.start;
    } else {
      node.start = next_free;
      const std::size_t count = sectors_for(bytes.size(), SECTOR);
      chain(node.start, count);
      next_free += static_cast<std::uint32_t>(count);
      at = sector(node.start);
    }
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
  }

  const std::size_t directory = sector(first_directory);
  for (std::size_t i = 0; i < directory_sectors * (SECTOR / ENTRY); ++i) {
    const std::size_t at = directory + ENTRY * i;
    if (i >= nodes.size()) {
      // Unused slots pad the directory to a whole sector. The call sets their links to NO_STREAM;
      // the next two lines clear the name length and colour it also set.
      put_entry(file, at, "", 0, 0, 0);
      put16(file, at + 0x40, 0);
      file[at + 0x43] = 0;
      continue;
    }
    const Node& node = nodes[i];
    // The root entry describes the mini stream. Its size counts whole units, so three units are
    // recorded as 192 bytes even if the last is partly filled.
    if (i == 0)
      put_entry(file, at, node.name, 5, mini_units != 0 ? first_mini_stream : END_OF_CHAIN,
                mini_units * MINI_SECTOR);
    else
      put_entry(file, at, node.name, node.storage ? 1 : 2, node.storage ? 0 : node.start,
                node.storage ? 0 : node.bytes->size());
  }
  // Each storage's children as a balanced tree in name order, its middle child the top.
  for (const Node& node : nodes) {
    // Sorting a copy of the indices leaves the directory order as it was; only the links follow
    // name order.
    std::vector<std::size_t> sorted = node.children;
    std::sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
      return name_before(nodes[a].name, nodes[b].name);
    });
    // Links the range from `from` up to but not including `to` and returns its top entry. Four
    // children put index 2 on top, with 1 on the left (0 below it) and 3 on the right. The lambda
    // receives itself as an argument so that it can recurse.
    auto link = [&](auto& self, std::size_t from, std::size_t to) -> std::uint32_t {
      if (from == to) return NO_STREAM;
      const std::size_t mid = from + (to - from) / 2;
      const std::size_t at = directory + ENTRY * sorted[mid];
      put32(file, at + 0x44, self(self, from, mid));
      put32(file, at + 0x48, self(self, mid + 1, to));
      return static_cast<std::uint32_t>(sorted[mid]);
    };
    // The index comes from the address of the node, so the loop must use references to the
    // vector's elements, not copies.
    const std::size_t self_index = static_cast<std::size_t>(&node - nodes.data());
    put32(file, directory + ENTRY * self_index + 0x4C, link(link, 0, sorted.size()));
  }
  return file;
}

void write_compound_file(const std::filesystem::path& path,
                         const std::vector<CompoundEntry>& entries) {
  write_file(path, write_compound_file(entries));
}

Bytes write_own_compound_file(const OwnCompoundLayout& layout) {
  const std::size_t size = layout.stream.size();
  const bool mini = size < MINI_CUTOFF;
  // Sector 0 holds the FAT, sector 1 the directory, sector 2 the mini FAT when there is one.
  const std::uint32_t first_data = mini ? 3 : 2;
  // Mini data is rounded up to whole 64-byte units: 100 bytes become 128, which need two mini FAT
  // entries and one regular sector.
  const std::size_t data_bytes = mini ? (size + MINI_SECTOR - 1) / MINI_SECTOR * MINI_SECTOR : size;
  const std::size_t data_sectors = (data_bytes + SECTOR - 1) / SECTOR;
  // One FAT sector has 128 entries, so the tables and the data together may not go past sector
  // 127.
  if (first_data + data_sectors > SECTOR / 4) throw std::runtime_error("stream too long");

  Bytes file((1 + first_data + data_sectors) * SECTOR, 0);
  auto sector = [&](std::size_t index) { return SECTOR * (1 + index); };
  put_header(file, 1, 1, mini ? 2 : END_OF_CHAIN, mini ? 1 : 0, END_OF_CHAIN, 0);
  put32(file, 0x4C, 0);  // the FAT is sector 0

  const std::size_t fat = sector(0);
  for (std::size_t at = fat; at < fat + SECTOR; at += 4) put32(file, at, FREE);
  put32(file, fat, FAT_SECTOR);
  put32(file, fat + 4, END_OF_CHAIN);  // directory
  if (mini) put32(file, fat + 8, END_OF_CHAIN);
  // `count` entries from `first` in the table at `table`, linked in order.
  auto put_chain = [&](std::size_t table, std::uint32_t first, std::size_t count, bool loops) {
    for (std::uint32_t k = 0; k < count; ++k)
      put32(file, table + 4 * (first + k),
            loops && k == 1 ? first
            : k + 1 < count ? first + k + 1
                            : END_OF_CHAIN);
  };
  // Where the stream's k-th regular sector lies.
  auto place = [&](std::size_t k) {
    // Three scattered sectors starting at 2 are placed at 4, 3 and 2.
    return static_cast<std::uint32_t>(first_data + (layout.scattered ? data_sectors - 1 - k : k));
  };
  if (mini) {
    // The mini stream's own chain stays whole; for short streams the loop goes into the mini FAT
    // below.
    put_chain(fat, first_data, data_sectors, false);
  } else {
    for (std::size_t k = 0; k < data_sectors; ++k)
      put32(file, fat + 4 * place(k),
            layout.chain_loops && k == 1 ? place(0)
            : k + 1 < data_sectors       ? place(k + 1)
                                         : END_OF_CHAIN);
  }
  if (mini) {
    const std::size_t mini_fat = sector(2);
    for (std::size_t at = mini_fat; at < mini_fat + SECTOR; at += 4) put32(file, at, FREE);
    put_chain(mini_fat, 0, data_bytes / MINI_SECTOR, layout.chain_loops);
  }

  const std::size_t directory = sector(1);
  put_entry(file, directory, "Root Entry", 5, mini && size != 0 ? first_data : END_OF_CHAIN,
            mini ? data_bytes : 0);
  put32(file, directory + 0x4C, 1);
  // A recorded size changes this field only. The chain and the copied bytes still follow the real
  // stream, so the two can disagree.
  put_entry(file, directory + ENTRY, layout.name, 2,
            size == 0 ? END_OF_CHAIN
            : mini    ? 0
                      : place(0),
            layout.recorded_size.value_or(size));
  // A directory sector holds four entries. The last two are unused and stay zero except for their
  // links, since a zero link would name entry 0.
  for (std::size_t index = 2; index < 4; ++index) {
    const std::size_t at = directory + ENTRY * index;
    put32(file, at + 0x44, NO_STREAM);
    put32(file, at + 0x48, NO_STREAM);
    put32(file, at + 0x4C, NO_STREAM);
  }

  // Short streams can be copied by whole sectors too, because their mini sectors are consecutive.
  for (std::size_t k = 0; k * SECTOR < size; ++k) {
    const auto from = layout.stream.begin() + static_cast<std::ptrdiff_t>(k * SECTOR);
    std::copy(from, from + static_cast<std::ptrdiff_t>(std::min(SECTOR, size - k * SECTOR)),
              file.begin() + static_cast<std::ptrdiff_t>(sector(mini ? first_data + k : place(k))));
  }
  return file;
}

Bytes example_family_file() {
  // The image is 24 rows of 1 + 32 * 4 bytes, 3096 before compression, so the stream stays under
  // the cutoff and goes to the mini stream.
  return write_own_compound_file(
      {.stream = preview_stream(24, make_png({.width = 32, .height = 24}))});
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so this one test covers both the open and
  // the write.
  if (!out) throw std::runtime_error("write_file");
}

PreviewCall call_preview(const std::filesystem::path& path, std::size_t capacity) {
  // The function is told `capacity` without the guard bytes, so a write past the end shows as a
  // changed 0xEE.
  PreviewCall call{0, UNWRITTEN_OFFSET, Bytes(capacity + GUARD_BYTES, 0xEE)};
  // Kept in a variable because the call takes a pointer and a length, and the characters must live
  // until it returns.
  const std::string text = path.string();
  call.result =
      velmo_family_preview(text.data(), static_cast<std::ptrdiff_t>(text.size()),
                           call.buffer.data(), static_cast<std::ptrdiff_t>(capacity), &call.offset);
  return call;
}

}  // namespace velmo::family_preview::testing
