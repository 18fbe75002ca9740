#include "family_preview/preview_files.h"

#include <gsf/gsf-infile.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "velmo_core.h"

namespace velmo::family_preview::testing {
namespace {

void put_be32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(v >> shift));
}

void put_chunk(Bytes& out, const char* type, const Bytes& data, bool wrong_crc,
               std::optional<std::uint32_t> recorded_length = {}) {
  put_be32(out, recorded_length.value_or(static_cast<std::uint32_t>(data.size())));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  put_be32(out, static_cast<std::uint32_t>(crc) + (wrong_crc ? 1 : 0));
}

}  // namespace

Bytes make_png(const PngLayout& layout) {
  Bytes png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  put_be32(ihdr, layout.width);
  put_be32(ihdr, layout.height);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no interlace
  ihdr.resize(layout.ihdr_length, 0);
  put_chunk(png, "IHDR", ihdr, layout.wrong_crcs);

  // A small gradient for images that are small enough to be drawn; the sides of the large
  // test images are what matter, not their pixels.
  const std::uint32_t w = layout.width <= 64 ? layout.width : 1;
  const std::uint32_t h = layout.height <= 64 ? layout.height : 1;
  Bytes rows;
  for (std::uint32_t y = 0; y < h; ++y) {
    rows.push_back(0);  // no filter
    for (std::uint32_t x = 0; x < w; ++x)
      rows.insert(rows.end(),
                  {static_cast<unsigned char>(x * 255 / (w > 1 ? w - 1 : 1)),
                   static_cast<unsigned char>(y * 255 / (h > 1 ? h - 1 : 1)), 160, 255});
  }
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  Bytes packed(packed_size);
  if (compress2(packed.data(), &packed_size, rows.data(), static_cast<uLong>(rows.size()), 9) !=
      Z_OK)
    throw std::runtime_error("compress2");
  packed.resize(packed_size);
  put_chunk(png, "IDAT", packed, layout.wrong_crcs);
  if (layout.filler_bytes != 0) {
    Bytes filler(layout.filler_bytes);
    for (std::size_t i = 0; i < filler.size(); ++i) filler[i] = static_cast<unsigned char>(i * 7);
    put_chunk(png, "pvAd", filler, layout.wrong_crcs);
  }
  if (layout.iend) put_chunk(png, "IEND", Bytes(layout.iend_length, 0), layout.wrong_crcs);
  return png;
}

Bytes preview_stream(std::size_t header, const Bytes& png, std::size_t trailer) {
  Bytes stream(header, 0xAB);
  stream.insert(stream.end(), png.begin(), png.end());
  stream.insert(stream.end(), trailer, 0xCD);
  return stream;
}

void write_gsf_compound_file(const std::filesystem::path& path,
                             const std::vector<GsfEntry>& entries) {
  gsf_init();
  GsfOutput* sink = gsf_output_stdio_new(path.c_str(), nullptr);
  if (sink == nullptr) throw std::runtime_error("gsf_output_stdio_new");
  GsfOutfile* root = gsf_outfile_msole_new(sink);
  for (const GsfEntry& entry : entries) {
    std::vector<GsfOutput*> opened;
    GsfOutfile* storage = root;
    std::string rest = entry.path;
    for (std::size_t slash; (slash = rest.find('/')) != std::string::npos;
         rest.erase(0, slash + 1)) {
      GsfOutput* child = gsf_outfile_new_child(storage, rest.substr(0, slash).c_str(), TRUE);
      opened.push_back(child);
      storage = GSF_OUTFILE(child);
    }
    GsfOutput* stream = gsf_outfile_new_child(storage, rest.c_str(), FALSE);
    if (!entry.bytes.empty() && !gsf_output_write(stream, entry.bytes.size(), entry.bytes.data()))
      throw std::runtime_error("gsf_output_write");
    opened.push_back(stream);
    for (auto it = opened.rbegin(); it != opened.rend(); ++it) {
      gsf_output_close(*it);
      g_object_unref(*it);
    }
  }
  gsf_output_close(GSF_OUTPUT(root));
  g_object_unref(root);
  g_object_unref(sink);
}

Bytes write_own_compound_file(const OwnCompoundLayout& layout) {
  constexpr std::size_t SECTOR = 512, MINI_SECTOR = 64, CUTOFF = 4096;
  constexpr std::uint32_t FREE = 0xFFFFFFFF, END_OF_CHAIN = 0xFFFFFFFE, FAT_SECTOR = 0xFFFFFFFD,
                          NO_STREAM = 0xFFFFFFFF;
  const std::size_t size = layout.stream.size();
  const bool mini = size < CUTOFF;
  // Sector 0 holds the FAT, sector 1 the directory, sector 2 the mini FAT when there is one.
  const std::uint32_t first_data = mini ? 3 : 2;
  const std::size_t data_bytes = mini ? (size + MINI_SECTOR - 1) / MINI_SECTOR * MINI_SECTOR : size;
  const std::size_t data_sectors = (data_bytes + SECTOR - 1) / SECTOR;
  if (first_data + data_sectors > SECTOR / 4) throw std::runtime_error("stream too long");

  Bytes file((1 + first_data + data_sectors) * SECTOR, 0);
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    file[at] = static_cast<unsigned char>(v);
    file[at + 1] = static_cast<unsigned char>(v >> 8);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  auto sector = [&](std::size_t index) { return SECTOR * (1 + index); };
  static const unsigned char SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(SIGNATURE, SIGNATURE + 8, file.begin());
  put16(0x18, 0x003E);  // minor version
  put16(0x1A, 0x0003);  // major version: 512-byte sectors
  put16(0x1C, 0xFFFE);  // little-endian
  put16(0x1E, 9);       // sector shift
  put16(0x20, 6);       // mini sector shift
  put32(0x2C, 1);       // FAT sectors
  put32(0x30, 1);       // first directory sector
  put32(0x38, CUTOFF);
  put32(0x3C, mini ? 2 : END_OF_CHAIN);  // first mini FAT sector
  put32(0x40, mini ? 1 : 0);
  put32(0x44, END_OF_CHAIN);  // no DIFAT sectors
  put32(0x48, 0);
  put32(0x4C, 0);  // the FAT is sector 0
  for (std::size_t at = 0x50; at < SECTOR; at += 4) put32(at, FREE);

  const std::size_t fat = sector(0);
  for (std::size_t at = fat; at < fat + SECTOR; at += 4) put32(at, FREE);
  put32(fat, FAT_SECTOR);
  put32(fat + 4, END_OF_CHAIN);  // directory
  if (mini) put32(fat + 8, END_OF_CHAIN);
  // `count` entries from `first` in the table at `table`, linked in order.
  auto put_chain = [&](std::size_t table, std::uint32_t first, std::size_t count, bool loops) {
    for (std::uint32_t k = 0; k < count; ++k)
      put32(table + 4 * (first + k), loops && k == 1 ? first
                                     : k + 1 < count ? first + k + 1
                                                     : END_OF_CHAIN);
  };
  // Where the stream's k-th regular sector lies.
  auto place = [&](std::size_t k) {
    return static_cast<std::uint32_t>(first_data + (layout.scattered ? data_sectors - 1 - k : k));
  };
  if (mini) {
    put_chain(fat, first_data, data_sectors, false);
  } else {
    for (std::size_t k = 0; k < data_sectors; ++k)
      put32(fat + 4 * place(k), layout.chain_loops && k == 1 ? place(0)
                                : k + 1 < data_sectors     ? place(k + 1)
                                                           : END_OF_CHAIN);
  }
  if (mini) {
    const std::size_t mini_fat = sector(2);
    for (std::size_t at = mini_fat; at < mini_fat + SECTOR; at += 4) put32(at, FREE);
    put_chain(mini_fat, 0, data_bytes / MINI_SECTOR, layout.chain_loops);
  }

  auto put_entry = [&](std::size_t index, const std::string& name, unsigned char type,
                       std::uint32_t child, std::uint32_t start, std::uint64_t stream_size) {
    const std::size_t at = sector(1) + 128 * index;
    for (std::size_t i = 0; i < name.size() && i < 31; ++i) put16(at + 2 * i, name[i]);
    put16(at + 0x40, static_cast<std::uint16_t>(2 * (name.size() + 1)));
    file[at + 0x42] = type;
    file[at + 0x43] = 1;  // black
    put32(at + 0x44, NO_STREAM);
    put32(at + 0x48, NO_STREAM);
    put32(at + 0x4C, child);
    put32(at + 0x74, start);
    put32(at + 0x78, static_cast<std::uint32_t>(stream_size));
    put32(at + 0x7C, static_cast<std::uint32_t>(stream_size >> 32));
  };
  put_entry(0, "Root Entry", 5, 1, mini && size != 0 ? first_data : END_OF_CHAIN,
            mini ? data_bytes : 0);
  put_entry(1, layout.name, 2, NO_STREAM,
            size == 0 ? END_OF_CHAIN
            : mini    ? 0
                      : place(0),
            layout.recorded_size.value_or(size));
  for (std::size_t index = 2; index < 4; ++index) {
    const std::size_t at = sector(1) + 128 * index;
    put32(at + 0x44, NO_STREAM);
    put32(at + 0x48, NO_STREAM);
    put32(at + 0x4C, NO_STREAM);
  }

  for (std::size_t k = 0; k * SECTOR < size; ++k) {
    const auto from = layout.stream.begin() + static_cast<std::ptrdiff_t>(k * SECTOR);
    std::copy(from, from + static_cast<std::ptrdiff_t>(std::min(SECTOR, size - k * SECTOR)),
              file.begin() + static_cast<std::ptrdiff_t>(sector(mini ? first_data + k : place(k))));
  }
  return file;
}

Bytes example_family_file() {
  return write_own_compound_file(
      {.stream = preview_stream(24, make_png({.width = 32, .height = 24}))});
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("write_file");
}

PreviewCall call_preview(const std::filesystem::path& path, std::size_t capacity) {
  PreviewCall call{0, UNWRITTEN_OFFSET, Bytes(capacity + GUARD_BYTES, 0xEE)};
  const std::string text = path.string();
  call.result =
      velmo_family_preview(text.data(), static_cast<std::ptrdiff_t>(text.size()),
                           call.buffer.data(), static_cast<std::ptrdiff_t>(capacity), &call.offset);
  return call;
}

}  // namespace velmo::family_preview::testing
