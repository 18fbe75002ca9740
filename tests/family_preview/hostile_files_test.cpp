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

// Header fields that size the reader's buffers and tables, or name the sectors it reads first, set
// beyond what the file holds or the format allows: each file is refused before they are trusted.
TEST_F(HostileFiles, HeadersThatMisstateTheLayout) {
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
    int bytes;
  } cases[] = {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir / "header.cfb", patched(good, c.at, c.value, c.bytes));
    EXPECT_EQ(quiet_call(dir / "header.cfb").result, 0u);
  }
}

// Directory links that leave an entry out of the tree or take one in twice: the file is refused,
// also where the stream itself is still linked (the first two cases).
TEST_F(HostileFiles, DirectoriesWhoseTreeMissesOrRepeatsAnEntry) {
  constexpr std::size_t ROOT = 1024, STREAM = ROOT + 128, SPARE = ROOT + 256;
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
    int bytes;
  } cases[] = {
      {"a stream entry linked from nowhere", SPARE + 0x42, 2, 1},
      {"a storage entry linked from nowhere", SPARE + 0x42, 1, 1},
      {"root's child out of range", ROOT + 0x4C, 0x40000001, 4},
      {"root's child the root itself", ROOT + 0x4C, 0, 4},
      {"left sibling the root", STREAM + 0x44, 0, 4},
      {"right sibling the entry itself", STREAM + 0x48, 1, 4},
      {"child of a stream linking back to it", STREAM + 0x4C, 1, 4},
  };
  const Bytes good = write_own_compound_file({.stream = stream});
  for (const Case& c : cases) {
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
