// The reader below the preview export, on paths other than the preview's and reads in parts.
#include "family_preview/compound_file.h"

#include <gtest/gtest.h>

#include "family_preview/preview_files.h"
#include "temp_dir.h"

namespace velmo::family_preview {
namespace {

using namespace testing;

// Streams of the same name in the root and in a storage, each in regular and in mini sectors:
// each path gives its own bytes, also when read a piece at a time.
TEST(CompoundFile, EachPathReadsItsOwnStreamInPieces) {
  velmo::test::TempDir dir;
  const auto bytes = [](std::size_t size, unsigned seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
      b[i] = static_cast<unsigned char>(i * 7 + seed + i / 509);
    return b;
  };
  const std::vector<CompoundEntry> entries = {
      {"Big", bytes(9000, 1)},       {"Sub/Big", bytes(12345, 2)}, {"Sub/Small", bytes(700, 3)},
      {"Sub/Other", bytes(5000, 4)}, {"Small", bytes(100, 5)},
  };
  write_compound_file(dir / "file.cfb", entries);
  auto file = open_compound_file((dir / "file.cfb").string());
  ASSERT_TRUE(file);
  for (const CompoundEntry& entry : entries) {
    SCOPED_TRACE(entry.path);
    auto stream = open_compound_stream(*file, "/" + entry.path);
    ASSERT_TRUE(stream);
    ASSERT_EQ(compound_stream_length(*stream), entry.bytes.size());
    Bytes read(entry.bytes.size() + 1, 0xEE);
    std::size_t have = 0;
    for (const std::size_t piece : {std::size_t{1}, std::size_t{600}, read.size()}) {
      const auto n = read_compound_stream(*stream, read.data() + have, piece);
      ASSERT_TRUE(n);
      have += *n;
    }
    EXPECT_EQ(have, entry.bytes.size());
    EXPECT_EQ(Bytes(read.begin(), read.end() - 1), entry.bytes);
    EXPECT_EQ(read.back(), 0xEE);
    EXPECT_EQ(read_compound_stream(*stream, read.data(), 10), std::optional<std::size_t>(0));
  }
  EXPECT_FALSE(open_compound_stream(*file, "/Sub/Missing"));
  EXPECT_FALSE(open_compound_stream(*file, "/Big/Small"));
}

}  // namespace
}  // namespace velmo::family_preview
