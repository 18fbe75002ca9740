// Files that are not what they claim, and paths that are no file: each gives its answer at once,
// writes nothing outside the buffer and prints nothing.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "family_preview/family_preview.h"
#include "family_preview/preview_files.h"
#include "temp_dir.h"

namespace velmo::family_preview {
namespace {

using namespace testing;

// The call's answer, checked to write nothing past the stream it reports (or, on failure, past
// the bytes the file could hold) and to print nothing on standard error.
PreviewCall quiet_call(const std::filesystem::path& path, std::size_t capacity = 64 * 1024) {
  ::testing::internal::CaptureStderr();
  PreviewCall call = call_preview(path, capacity);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << path;
  EXPECT_TRUE(std::all_of(call.buffer.end() - GUARD_BYTES, call.buffer.end(),
                          [](unsigned char b) { return b == 0xEE; }));
  if (call.result == 0) {
    EXPECT_EQ(call.offset, UNWRITTEN_OFFSET);
  }
  return call;
}

// `bytes` with the `width` bytes at `at` replaced by `value`, little-endian.
Bytes patched(Bytes bytes, std::size_t at, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
  return bytes;
}

class HostileFiles : public ::testing::Test {
 protected:
  velmo::test::TempDir dir;
  const Bytes png = make_png();
  const Bytes stream = preview_stream(16, png);
  const Bytes large_stream = preview_stream(16, make_png({.filler_bytes = 20000}));
};

TEST_F(HostileFiles, FilesThatAreNoCompoundFile) {
  Bytes only_signature = write_own_compound_file({.stream = stream});
  only_signature.resize(8);
  for (const Bytes& bytes : {Bytes{}, png, stream, Bytes(4096, 0), only_signature}) {
    write_file(dir / "not.cfb", bytes);
    EXPECT_EQ(quiet_call(dir / "not.cfb").result, 0u);
  }
}

TEST_F(HostileFiles, TruncatedFiles) {
  const auto whole = dir / "whole.cfb";
  for (const Bytes& s : {stream, large_stream}) {
    write_compound_file(whole, {{"Before", Bytes(6000, 3)}, {"RevitPreview4.0", s}});
    Bytes bytes;
    {
      std::ifstream in(whole, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_EQ(quiet_call(whole).result, png.size() + (s.size() > 4096 ? 20012 : 0));
    for (const std::size_t keep : {std::size_t{100}, std::size_t{512}, std::size_t{1024},
                                   bytes.size() / 2, bytes.size() - 512, bytes.size() - 1}) {
      SCOPED_TRACE(keep);
      write_file(dir / "cut.cfb",
                 Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep)));
      EXPECT_EQ(quiet_call(dir / "cut.cfb").result, 0u);
    }
  }
}

TEST_F(HostileFiles, BrokenChainsAndSizes) {
  struct Case {
    const char* what;
    OwnCompoundLayout layout;
  } cases[] = {
      {"mini chain loops", {.stream = stream, .chain_loops = true}},
      {"sector chain loops", {.stream = large_stream, .chain_loops = true}},
      // Read round the loop, the stream's first sectors would still hold the whole PNG.
      {"sector chain loops behind a whole PNG",
       {.stream = preview_stream(0, png, 6000), .chain_loops = true}},
      {"size far beyond the file", {.stream = large_stream, .recorded_size = 0x7FFFFFFF}},
      {"size of 4 GiB - 1", {.stream = large_stream, .recorded_size = 0xFFFFFFFF}},
      {"size past its chain",
       {.stream = large_stream, .recorded_size = large_stream.size() + 2048}},
      {"mini size past its chain", {.stream = stream, .recorded_size = stream.size() + 640}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir / "broken.cfb", write_own_compound_file(c.layout));
    EXPECT_EQ(quiet_call(dir / "broken.cfb", MAX_PREVIEW_STREAM_BYTES).result, 0u);
  }
}

// A stream in regular sectors, its chain in the one FAT sector of our own writer's file (sector
// 0; the directory is sector 1, the stream's k-th sector is sector 2 + k). Laid out of order, in
// runs and jumps either way, it reads the same; broken anywhere before its last byte, it is
// refused; what lies past its length does not matter.
TEST_F(HostileFiles, ChainsOfAStreamInRegularSectors) {
  constexpr std::size_t FAT = 512, STREAM_ENTRY = 1024 + 128;
  constexpr std::uint32_t FIRST = 2;
  // The PNG first, so that only the chain checks can refuse a chain broken behind it.
  const Bytes chained = preview_stream(16, png, 20000);
  const Bytes good = write_own_compound_file({.stream = chained});
  const std::uint32_t count = static_cast<std::uint32_t>((chained.size() + 511) / 512);
  ASSERT_GT(count, 30u);
  const auto link = [&](std::uint32_t k) { return FAT + 4 * (FIRST + k); };

  // The stream's k-th sector moved to sector places[k], the file grown to hold the last place.
  const auto placed = [&](const std::vector<std::uint32_t>& places) {
    Bytes bytes(good.begin(), good.begin() + 512 * (FIRST + 1));
    bytes.resize(512 * (2 + *std::max_element(places.begin(), places.end())), 0);
    for (std::uint32_t at = FAT + 4 * FIRST; at < FAT + 512; at += 4)
      bytes = patched(bytes, at, 0xFFFFFFFF, 4);
    for (std::uint32_t k = 0; k < count; ++k) {
      std::copy_n(good.begin() + 512 * (1 + FIRST + k), 512, bytes.begin() + 512 * (1 + places[k]));
      bytes = patched(bytes, FAT + 4 * places[k], k + 1 < count ? places[k + 1] : 0xFFFFFFFE, 4);
    }
    return patched(bytes, STREAM_ENTRY + 0x74, places[0], 4);
  };
  // Runs forward, a stretch backward, jumps both ways and sectors left free between them.
  std::vector<std::uint32_t> shuffled(count);
  for (std::uint32_t k = 0; k < count; ++k) shuffled[k] = FIRST + 3 + k + (k >= count / 2 ? 4 : 0);
  std::rotate(shuffled.begin(), shuffled.begin() + count / 3, shuffled.end());
  std::reverse(shuffled.begin() + count / 3, shuffled.begin() + count / 2);
  Bytes last_links_to_itself = patched(good, link(count - 1), FIRST + count - 1, 4);
  Bytes ends_with_the_stream = good;
  ends_with_the_stream.resize(512 * (1 + FIRST) + chained.size());
  ASSERT_NE(ends_with_the_stream.size() % 512, 0u);

  for (const Bytes& bytes : {placed(shuffled), last_links_to_itself, ends_with_the_stream}) {
    write_file(dir / "chain.cfb", bytes);
    const PreviewCall call = quiet_call(dir / "chain.cfb");
    EXPECT_EQ(call.result, png.size());
    EXPECT_EQ(call.offset, 16u);
    EXPECT_TRUE(std::equal(chained.begin(), chained.end(), call.buffer.begin()));
  }

  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
  } cases[] = {
      {"a link past the FAT's entries", link(5), 1000},
      {"a link past the end of the file, inside the FAT's entries", link(5), 120},
      {"a link to end of chain before its length", link(5), 0xFFFFFFFE},
      {"a free sector in its chain", link(5), 0xFFFFFFFF},
      {"a link to a FAT sector's mark", link(5), 0xFFFFFFFD},
      {"a link to the highest reserved value", link(5), 0xFFFFFFFA},
      {"a link through the FAT sector", link(5), 0},
      {"a loop late in its chain", link(count - 3), FIRST + 10},
      {"its last sector linked before the end", link(count - 2), 0xFFFFFFFE},
      {"a start past the end of the file", STREAM_ENTRY + 0x74, 120},
      {"a start on end of chain", STREAM_ENTRY + 0x74, 0xFFFFFFFE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir / "chain.cfb", patched(good, c.at, c.value, 4));
    EXPECT_EQ(quiet_call(dir / "chain.cfb").result, 0u);
  }
  Bytes one_byte_short = ends_with_the_stream;
  one_byte_short.pop_back();
  write_file(dir / "chain.cfb", one_byte_short);
  EXPECT_EQ(quiet_call(dir / "chain.cfb").result, 0u);
}

// A file made bad by one little-endian field written over it.
struct Patch {
  const char* what;
  std::size_t at;
  std::uint32_t value;
  int bytes;
};

// Header fields that size the reader's buffers and tables, or name the sectors it reads first, set
// beyond what the file holds or the format allows: each file is refused before they are trusted.
TEST_F(HostileFiles, HeadersThatMisstateTheLayout) {
  const Patch cases[] = {
      {"sector shift of 30 (1 GiB sectors)", 0x1E, 30, 2},
      {"4096-byte sectors in version 3", 0x1E, 12, 2},
      {"mini sector shift of 0", 0x20, 0, 2},
      {"big-endian byte order mark", 0x1C, 0xFEFF, 2},
      {"2^23 FAT sectors (a 4 GiB table)", 0x2C, 0x00800000, 4},
      {"2^31 - 1 mini FAT sectors", 0x40, 0x7FFFFFFF, 4},
      {"2^31 - 1 DIFAT sectors", 0x48, 0x7FFFFFFF, 4},
      {"FAT sector past the end of the file", 0x4C, 1000, 4},
      {"directory past the end of the file", 0x30, 1000, 4},
      {"mini FAT past the end of the file", 0x3C, 1000, 4},
      {"mini FAT on a free sector", 0x3C, 0xFFFFFFFF, 4},
  };
  const Bytes good = write_own_compound_file({.stream = stream});
  write_file(dir / "good.cfb", good);
  ASSERT_EQ(quiet_call(dir / "good.cfb").result, png.size());
  for (const Patch& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir / "header.cfb", patched(good, c.at, c.value, c.bytes));
    EXPECT_EQ(quiet_call(dir / "header.cfb").result, 0u);
  }
}

// Directory links that leave an entry out of the tree or take one in twice: the file is refused,
// also where the stream itself is still linked (the first two cases).
TEST_F(HostileFiles, DirectoriesWhoseTreeMissesOrRepeatsAnEntry) {
  constexpr std::size_t ROOT = 1024, STREAM = ROOT + 128, SPARE = ROOT + 256;
  const Patch cases[] = {
      {"a stream entry linked from nowhere", SPARE + 0x42, 2, 1},
      {"a storage entry linked from nowhere", SPARE + 0x42, 1, 1},
      {"root's child out of range", ROOT + 0x4C, 0x40000001, 4},
      {"root's child the root itself", ROOT + 0x4C, 0, 4},
      {"left sibling the root", STREAM + 0x44, 0, 4},
      {"right sibling the entry itself", STREAM + 0x48, 1, 4},
      {"child of a stream linking back to it", STREAM + 0x4C, 1, 4},
  };
  const Bytes good = write_own_compound_file({.stream = stream});
  for (const Patch& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir / "tree.cfb", patched(good, c.at, c.value, c.bytes));
    EXPECT_EQ(quiet_call(dir / "tree.cfb").result, 0u);
  }
}

TEST_F(HostileFiles, OnlyTheExactStreamNameBelowTheRootIsTaken) {
  for (const char* name : {"revitpreview4.0", "REVITPREVIEW4.0", "/RevitPreview4.0",
                           "RevitPreview4.0 ", "RevitPreview4", "RevitPreview4.00"}) {
    SCOPED_TRACE(name);
    write_file(dir / "named.cfb", write_own_compound_file({.name = name, .stream = stream}));
    EXPECT_EQ(quiet_call(dir / "named.cfb").result, 0u);
    write_compound_file(dir / "named.cfb", {{name, stream}});
    EXPECT_EQ(quiet_call(dir / "named.cfb").result, 0u);
  }
  // Below another storage, or a storage of that name.
  write_compound_file(dir / "nested.cfb", {{"Sub/RevitPreview4.0", stream}});
  EXPECT_EQ(quiet_call(dir / "nested.cfb").result, 0u);
  write_compound_file(dir / "nested.cfb", {{"RevitPreview4.0/Image", stream}});
  EXPECT_EQ(quiet_call(dir / "nested.cfb").result, 0u);
}

// So large that the header cannot list all of its FAT sectors; the DIFAT sectors list the rest.
TEST_F(HostileFiles, TenMebibyteFileWithThePreviewAtItsEnd) {
  Bytes big = write_compound_file(
      {{"Model", Bytes(10 * 1024 * 1024, 0x5A)}, {"RevitPreview4.0", large_stream}});
  ASSERT_GT(big.size(), 10u * 1024 * 1024);
  write_file(dir / "big.cfb", big);
  const PreviewCall call = quiet_call(dir / "big.cfb", MAX_PREVIEW_STREAM_BYTES);
  EXPECT_EQ(call.result, large_stream.size() - 16);
  EXPECT_EQ(call.offset, 16u);
  EXPECT_TRUE(std::equal(large_stream.begin(), large_stream.end(), call.buffer.begin()));

  // Without its last sector, a FAT sector that only a DIFAT sector lists, the file is refused,
  // whatever was read before it.
  big.resize(big.size() - 512);
  write_file(dir / "cut.cfb", big);
  EXPECT_EQ(quiet_call(dir / "cut.cfb", MAX_PREVIEW_STREAM_BYTES).result, 0u);
}

#if defined(_WIN32)
TEST_F(HostileFiles, PathsThatNameNoRegularFile) {
  for (const std::filesystem::path& path :
       {dir.path(), dir / "missing.cfb", std::filesystem::path("NUL")})
    EXPECT_EQ(quiet_call(path).result, 0u) << path;
}

// Another program holding the file open for writing, letting others read and write it.
TEST_F(HostileFiles, AFileOpenForWritingElsewhereIsStillRead) {
  const auto path = dir / "held.cfb";
  write_compound_file(path, {{"RevitPreview4.0", stream}});
  const HANDLE held =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(quiet_call(path).result, png.size());
  CloseHandle(held);
}
#else
TEST_F(HostileFiles, PathsThatNameNoRegularFile) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const std::filesystem::path& path :
       {dir.path(), dir / "fifo", dir / "missing.cfb", std::filesystem::path("/dev/zero")})
    EXPECT_EQ(quiet_call(path).result, 0u) << path;
}

TEST_F(HostileFiles, ALockedFileIsStillRead) {
  const auto path = dir / "locked.cfb";
  write_compound_file(path, {{"RevitPreview4.0", stream}});
  const int held = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_SETLK, &whole), 0);
  EXPECT_EQ(quiet_call(path).result, png.size());
  ::close(held);
}
#endif

}  // namespace
}  // namespace velmo::family_preview
