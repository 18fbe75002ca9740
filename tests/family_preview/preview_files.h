// Preview streams and family-like compound files for the tests, written at test time: PNGs
// built chunk by chunk, and compound files from two writers of our own, one for files of any
// shape and one for a single stream whose directory entry and chain can be broken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmo::family_preview::testing {

using Bytes = std::vector<unsigned char>;

struct PngLayout {
  std::uint32_t width = 16;
  std::uint32_t height = 12;
  std::uint32_t ihdr_length = 13;
  std::size_t filler_bytes = 0;  // an ancillary chunk of this many data bytes after IDAT
  bool iend = true;
  std::uint32_t iend_length = 0;
  bool wrong_crcs = false;
};

// A PNG with a decodable image (a gradient) for the valid cases, broken as the layout asks.
Bytes make_png(const PngLayout& layout = {});

// `header` bytes of 0xAB, then `png`, then `trailer` bytes of 0xCD.
Bytes preview_stream(std::size_t header, const Bytes& png, std::size_t trailer = 0);

struct CompoundEntry {
  std::string path;  // "Name" or "Storage/Name", below the root storage; ASCII
  Bytes bytes;
};

// A compound file of version 3 with 512-byte sectors, entries in directory order, storages made
// as their paths name them; streams under 4096 bytes in the mini stream, and as many FAT and
// DIFAT sectors as the size needs. Each storage's children form a balanced tree in name order.
Bytes write_compound_file(const std::vector<CompoundEntry>& entries);
void write_compound_file(const std::filesystem::path& path,
                         const std::vector<CompoundEntry>& entries);

// What our own writer puts in its one stream's directory entry and chain.
struct OwnCompoundLayout {
  std::string name = "RevitPreview4.0";  // ASCII, written as UTF-16
  Bytes stream;
  std::optional<std::uint64_t> recorded_size = {};  // in place of the stream's own
  bool chain_loops = false;  // its second sector links back to its first, short of its length
  bool scattered = false;    // regular sectors stored last to first, each linking to the one before
};

// A compound file of version 3 with 512-byte sectors and one FAT sector: header, FAT, directory
// (root and one stream), for a stream under 4096 bytes a mini FAT and the mini stream, else the
// stream in regular sectors. Up to 62 KiB of stream.
Bytes write_own_compound_file(const OwnCompoundLayout& layout);

// The family file bundled with the example host (examples/requests/family_preview.cfb): a
// 32 x 24 preview behind a 24-byte header, from our own writer.
Bytes example_family_file();

void write_file(const std::filesystem::path& path, const Bytes& bytes);

// The export's answer for `path` into a buffer of `capacity` bytes, with the buffer as it was
// left (it starts as 0xEE bytes and has GUARD_BYTES more than the capacity given) and the
// offset (which starts as a sentinel).
struct PreviewCall {
  std::size_t result;
  std::size_t offset;
  Bytes buffer;
};
inline constexpr std::size_t UNWRITTEN_OFFSET = 0x5EB7;
inline constexpr std::size_t GUARD_BYTES = 16;
PreviewCall call_preview(const std::filesystem::path& path, std::size_t capacity);

}  // namespace velmo::family_preview::testing
