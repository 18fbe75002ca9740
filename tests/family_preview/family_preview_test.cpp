/*
 * Checks velmo_family_preview on files from two writers: what it returns, where it says the PNG
 * starts and which buffer bytes change. On success the whole stream lies in the buffer, the offset
 * gives the PNG's start within it and the result is the PNG's length. A stream that is read but
 * holds a bad PNG gives 0 and leaves the offset alone, while a refusal before reading changes
 * nothing. The 0xEE fill and UNWRITTEN_OFFSET, in place before the call, tell these outcomes
 * apart.
 */
#include "family_preview/family_preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "family_preview/preview_files.h"
#include "temp_dir.h"
#include "velmo_core.h"

namespace velmo::family_preview {
namespace {

using namespace testing;

// The stream is in the buffer from its start and nothing after it was written.
void expect_stream_in_buffer(const PreviewCall& call, const Bytes& stream) {
  // std::equal below doesn't check the length of its second range, so a buffer shorter than the
  // stream has to end the check here. ASSERT_GE returns from this helper alone; the calling test
  // goes on.
  ASSERT_GE(call.buffer.size(), stream.size());
  EXPECT_TRUE(std::equal(stream.begin(), stream.end(), call.buffer.begin()));
  EXPECT_TRUE(std::all_of(call.buffer.begin() + static_cast<std::ptrdiff_t>(stream.size()),
                          call.buffer.end(), [](unsigned char b) { return b == 0xEE; }));
}

// Stricter than a result of 0: a bad PNG also gives 0, but with the stream already in the buffer.
bool untouched(const PreviewCall& call) {
  return call.offset == UNWRITTEN_OFFSET && std::all_of(call.buffer.begin(), call.buffer.end(),
                                                        [](unsigned char b) { return b == 0xEE; });
}

TEST(FamilyPreview, ReadsThePreviewFromEitherWriterInMiniAndRegularSectors) {
  velmo::test::TempDir dir;
  const Bytes small = make_png();
  const Bytes large = make_png({.width = 640, .height = 480, .filler_bytes = 40 * 1024});
  // Compound files keep streams under 4096 bytes in the mini stream, so this makes sure that the
  // small cases take that path; 40 KiB of filler puts the large ones in regular sectors.
  ASSERT_LT(preview_stream(24, small).size(), 4096u);
  struct Case {
    const char* what;
    const Bytes& png;
    std::size_t header, trailer;
    bool own_writer;
    bool scattered = false;
  } cases[] = {
      {"several entries, mini stream, PNG alone", small, 0, 0, false},
      {"several entries, mini stream, header", small, 24, 0, false},
      {"several entries, regular sectors, header", large, 300, 9, false},
      {"own writer, mini stream, header", small, 24, 0, true},
      {"own writer, regular sectors", large, 0, 0, true},
      {"own writer, regular sectors last to first", large, 20, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = dir / "family.cfb";
    const Bytes stream = preview_stream(c.header, c.png, c.trailer);
    if (c.own_writer)
      write_file(path, write_own_compound_file({.stream = stream, .scattered = c.scattered}));
    else
      write_compound_file(
          path, {{"Other", Bytes(5000, 1)}, {"RevitPreview4.0", stream}, {"Small", Bytes(10, 2)}});
    const PreviewCall call = call_preview(path, MAX_PREVIEW_STREAM_BYTES);
    // Header and trailer take up buffer space but don't count in the result: with a header of 300
    // and a trailer of 9, the offset is 300 and the buffer holds 309 bytes more than the result.
    EXPECT_EQ(call.result, c.png.size());
    EXPECT_EQ(call.offset, c.header);
    expect_stream_in_buffer(call, stream);
  }
}

TEST(FamilyPreview, StreamLengthAgainstTheLimitAndTheBuffer) {
  velmo::test::TempDir dir;
  const Bytes png = make_png();
  const auto path = dir / "family.cfb";
  // The header is sized so that header and PNG together come to exactly MAX_PREVIEW_STREAM_BYTES.
  const Bytes at_limit = preview_stream(MAX_PREVIEW_STREAM_BYTES - png.size(), png);
  write_compound_file(path, {{"RevitPreview4.0", at_limit}});
  PreviewCall call = call_preview(path, MAX_PREVIEW_STREAM_BYTES);
  EXPECT_EQ(call.result, png.size());
  expect_stream_in_buffer(call, at_limit);

  // One byte more is refused even with room for it, before anything is read.
  write_compound_file(
      path, {{"RevitPreview4.0", preview_stream(0, png, at_limit.size() + 1 - png.size())}});
  EXPECT_EQ(call_preview(path, MAX_PREVIEW_STREAM_BYTES + 10).result, 0u);
  EXPECT_TRUE(untouched(call_preview(path, MAX_PREVIEW_STREAM_BYTES + 10)));

  const Bytes stream = preview_stream(7, png);
  for (const bool own : {false, true}) {
    if (own)
      write_file(path, write_own_compound_file({.stream = stream}));
    else
      write_compound_file(path, {{"RevitPreview4.0", stream}});
    // The capacity is measured against the whole stream, not the PNG: with the 7-byte header,
    // png.size() + 6 bytes would hold the PNG but are refused, and png.size() + 7 are enough.
    call = call_preview(path, stream.size() - 1);
    EXPECT_EQ(call.result, 0u);
    EXPECT_TRUE(untouched(call));
    EXPECT_TRUE(untouched(call_preview(path, 0)));
    call = call_preview(path, stream.size());
    EXPECT_EQ(call.result, png.size());
    EXPECT_EQ(call.offset, 7u);
    expect_stream_in_buffer(call, stream);
  }
}

TEST(FamilyPreview, AFailingPngLeavesTheStreamInTheBufferAndTheOffsetUnwritten) {
  velmo::test::TempDir dir;
  const auto path = dir / "family.cfb";
  // An IEND length of 4 where PNG requires 0, a width of 4097, five bytes where the PNG signature
  // alone needs eight, and an empty stream. For the last, the buffer check comes down to finding
  // 0xEE throughout.
  for (const Bytes& stream :
       {preview_stream(10, make_png({.iend_length = 4})),
        preview_stream(10, make_png({.width = 4097})), Bytes(5, 0x89), Bytes{}}) {
    write_compound_file(path, {{"RevitPreview4.0", stream}});
    const PreviewCall call = call_preview(path, 8192);
    EXPECT_EQ(call.result, 0u);
    EXPECT_EQ(call.offset, UNWRITTEN_OFFSET);
    expect_stream_in_buffer(call, stream);
  }
}

TEST(FamilyPreview, BadArgumentsAreRefusedWithoutTouchingAnything) {
  velmo::test::TempDir dir;
  const Bytes stream = preview_stream(3, make_png());
  write_compound_file(dir / "family.cfb", {{"RevitPreview4.0", stream}});
  // Names a readable preview, so the rows built on it can be refused just for the one argument
  // they spoil.
  const std::string good = (dir / "family.cfb").string();
  // The explicit length of 2 keeps the NUL and the x; without it the added string would end at the
  // NUL and be empty.
  const std::string with_nul = good + std::string("\0x", 2);
  const std::string bad_utf8 = (dir / "f\xC3(").string();
  const std::string overlong = (dir / "f\xC0\xAF").string();
  unsigned char buffer[4096];
  std::size_t offset;
  struct Case {
    const char* what;
    const char* path;
    std::ptrdiff_t path_length;
    unsigned char* buffer;
    std::ptrdiff_t capacity;
    std::size_t* offset;
  } cases[] = {
      {"NUL inside the path", with_nul.data(), static_cast<std::ptrdiff_t>(with_nul.size()), buffer,
       4096, &offset},
      {"empty path", good.data(), 0, buffer, 4096, &offset},
      {"negative path length", good.data(), -1, buffer, 4096, &offset},
      {"invalid UTF-8", bad_utf8.data(), static_cast<std::ptrdiff_t>(bad_utf8.size()), buffer, 4096,
       &offset},
      {"overlong UTF-8", overlong.data(), static_cast<std::ptrdiff_t>(overlong.size()), buffer,
       4096, &offset},
      {"negative capacity", good.data(), static_cast<std::ptrdiff_t>(good.size()), buffer, -1,
       &offset},
      {"null path", nullptr, 5, buffer, 4096, &offset},
      {"null buffer", good.data(), static_cast<std::ptrdiff_t>(good.size()), nullptr, 4096,
       &offset},
      {"null offset", good.data(), static_cast<std::ptrdiff_t>(good.size()), buffer, 4096, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    offset = UNWRITTEN_OFFSET;
    EXPECT_EQ(velmo_family_preview(c.path, c.path_length, c.buffer, c.capacity, c.offset), 0u);
    EXPECT_EQ(offset, UNWRITTEN_OFFSET);
    EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer),
                            [](unsigned char b) { return b == 0xEE; }));
  }
  // The same path passes when given whole and well: the path length is what is read.
  EXPECT_EQ(velmo_family_preview(with_nul.data(), static_cast<std::ptrdiff_t>(good.size()), buffer,
                                 4096, &offset),
            stream.size() - 3);
  EXPECT_EQ(offset, 3u);
}

TEST(FamilyPreview, TheExampleHostsSampleIsOurWritersOutput) {
  const std::filesystem::path sample =
      std::filesystem::path(VELMO_SOURCE_DIR) / "examples/requests/family_preview.cfb";
  std::ifstream in(sample, std::ios::binary);
  // A sample that can't be opened reads as empty, which fails the checks below rather than
  // skipping them.
  const Bytes bundled{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(bundled, example_family_file());
  const PreviewCall call = call_preview(sample, MAX_PREVIEW_STREAM_BYTES);
  EXPECT_EQ(call.offset, 24u);
  EXPECT_EQ(call.result, make_png({.width = 32, .height = 24}).size());
}

// Many rows sit on the borders of the valid ranges: F4 8F BF BF is U+10FFFF, the highest code
// point, and ED 9F BF is U+D7FF, the last before the surrogates, which begin at ED A0 80. The
// overlong rows encode the highest value that a shorter form could hold, such as C1 BF for 7F. The
// range allowed for the second byte therefore depends on the lead byte.
TEST(FamilyPreview, PathsMustBeWellFormedUtf8) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"plain/ascii.cfb", true},
      {"\xC3\xA9t\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x8F\xA0.cfb", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\xED\x9F\xBF", true},
      {"\x80", false},              // stray continuation
      {"\xC3", false},              // cut short
      {"\xE2\x82", false},          // cut short
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x9F\xBF", false},      // overlong
      {"\xF0\x8F\xBF\xBF", false},  // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"\xE2\x28\xA1", false},  // bad second byte
      {"\xE2\x82\x28", false},  // bad third byte
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace velmo::family_preview
