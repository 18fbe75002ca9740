/*
 * Checks which byte streams find_preview_png accepts as holding a PNG, and the offset and length
 * it reports. Most streams come from make_png with one property changed, wrapped by
 * preview_stream; those that the layout cannot express are put together by hand from chunk
 * headers. Refusal is an empty optional, so the tests do not tell one reason from another.
 */
#include "family_preview/preview_png.h"

#include <gtest/gtest.h>

#include "family_preview/preview_files.h"

namespace velmo::family_preview {
namespace {

using testing::Bytes;
using testing::make_png;
using testing::PngLayout;
using testing::preview_stream;

std::optional<PreviewPng> find(const Bytes& stream) {
  return find_preview_png(stream.data(), stream.size());
}

// A chunk header, for streams built by hand.
void put_chunk_header(Bytes& out, std::uint32_t length, const char* type) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(length >> shift));
  out.insert(out.end(), type, type + 4);
}

TEST(FindPreviewPng, AcceptedPngsGiveTheirOffsetAndLength) {
  const Bytes plain = make_png();
  struct Case {
    const char* what;
    Bytes png;
    std::size_t header, trailer;
  } cases[] = {
      {"PNG alone", plain, 0, 0},
      {"behind a header", plain, 37, 0},
      {"bytes after IEND ignored", plain, 5, 100},
      {"4096 x 4096", make_png({.width = 4096, .height = 4096}), 0, 0},
      {"1 x 1", make_png({.width = 1, .height = 1}), 0, 0},
      {"every CRC wrong", make_png({.wrong_crcs = true}), 3, 0},
      {"a large ancillary chunk", make_png({.filler_bytes = 70000}), 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto found = find(preview_stream(c.header, c.png, c.trailer));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->offset, c.header);
    // The length runs from the signature to the end of IEND's CRC, so the trailer is not counted.
    EXPECT_EQ(found->length, c.png.size());
  }
}

TEST(FindPreviewPng, BrokenPngsAreRefused) {
  Bytes past_end = make_png();
  past_end.resize(past_end.size() - 1);  // IEND's CRC cut short
  struct Case {
    const char* what;
    Bytes stream;
  } cases[] = {
      {"width 0", make_png({.width = 0})},
      {"height 0", make_png({.height = 0})},
      {"width 4097", make_png({.width = 4097})},
      {"height 4097", make_png({.height = 4097})},
      {"IHDR of 12 bytes", make_png({.ihdr_length = 12})},
      {"IHDR of 14 bytes", make_png({.ihdr_length = 14})},
      {"no IEND", make_png({.iend = false})},
      {"IEND with data", make_png({.iend_length = 1})},
      {"last chunk past the end", past_end},
      {"no signature", Bytes(100, 0x89)},
      {"shorter than a signature", Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A}},
      {"empty", Bytes{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two bytes of 0xAB come before each case, so a PNG here never starts at offset 0.
    EXPECT_FALSE(find(preview_stream(2, c.stream)));
  }
}

TEST(FindPreviewPng, ChunkLengthsNearTheTopOfTheRangeDoNotWrap) {
  const Bytes png = make_png();
  // The signature takes 8 bytes and the IHDR chunk 4 + 4 + 13 + 4 = 25.
  const std::size_t after_ihdr = 33;
  // A chunk takes 12 bytes besides its data. In 32 bits, 0xFFFFFFF4 + 12 wraps to 0 and 0xFFFFFFFF
  // + 12 to 11, which would both look like short chunks; 0x80000000 is negative if read as signed.
  for (const std::uint32_t length : {0xFFFFFFFFu, 0xFFFFFFF4u, 0x80000000u}) {
    SCOPED_TRACE(length);
    Bytes stream(png.begin(), png.begin() + after_ihdr);
    put_chunk_header(stream, length, "IDAT");
    stream.resize(stream.size() + 64, 0);
    // An IEND follows, so the stream does not fail merely for lacking one.
    put_chunk_header(stream, 0, "IEND");
    stream.resize(stream.size() + 4, 0);
    EXPECT_FALSE(find(stream));
    // And as the IHDR's own length.
    Bytes ihdr(png.begin(), png.end());
    // Bytes 8 to 11, right after the signature, hold the IHDR's length, high byte first.
    for (int i = 0; i < 4; ++i) ihdr[8 + i] = static_cast<unsigned char>(length >> (24 - 8 * i));
    EXPECT_FALSE(find(ihdr));
  }
}

TEST(FindPreviewPng, OnlyTheFirstSignatureIsTried) {
  const Bytes good = make_png();
  // A signature with a broken IHDR, then a valid PNG.
  Bytes stream(good.begin(), good.begin() + 8);
  put_chunk_header(stream, 13, "IHDX");
  // Thirteen data bytes and a 4-byte CRC complete the chunk, leaving its type as what is wrong
  // with it.
  stream.resize(stream.size() + 17, 0);
  stream.insert(stream.end(), good.begin(), good.end());
  EXPECT_FALSE(find(stream));
  // A signature too close to the end for its IHDR.
  EXPECT_FALSE(find(Bytes(good.begin(), good.begin() + 15)));
  // Part of a signature before the real one is no signature.
  Bytes partial = {0x89, 0x50, 0x4E, 0x89};
  partial.insert(partial.end(), good.begin(), good.end());
  const auto found = find(partial);
  ASSERT_TRUE(found);
  // The 0x89 at index 3 is followed by another 0x89, so the search must go on to index 4.
  EXPECT_EQ(found->offset, 4u);
}

}  // namespace
}  // namespace velmo::family_preview
