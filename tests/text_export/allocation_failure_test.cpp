// Failed allocations inside a request: each one must give null (never end the process), and
// nothing of the failed request may stay allocated (the sanitizer build checks for leaks).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "velmo_core.h"

namespace {
// Allocations left before the hook starts failing; negative means the hook is off.
thread_local long allocations_left = -1;
}  // namespace

void* operator new(std::size_t size) {
  if (allocations_left == 0) throw std::bad_alloc();
  if (allocations_left > 0) --allocations_left;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (allocations_left == 0) return nullptr;
  if (allocations_left > 0) --allocations_left;
  return std::malloc(size == 0 ? 1 : size);
}
// The array forms call these by default.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Fails the first, second, ... allocation of `call(request)` until it succeeds; each failed
// run must give null with a report, and the run that succeeds the full result.
void expect_every_failed_allocation_gives_null(char* (*call)(const char*),
                                               const std::string& request) {
  char* expected = call(request.c_str());
  ASSERT_NE(expected, nullptr);
  const std::string good = expected;
  velmo_floor_free(expected);

  int failures = 0;
  for (long n = 0;; ++n) {
    testing::internal::CaptureStderr();
    allocations_left = n;
    char* result = call(request.c_str());
    allocations_left = -1;
    const std::string report = testing::internal::GetCapturedStderr();
    if (result != nullptr) {
      EXPECT_EQ(good, result);
      velmo_floor_free(result);
      break;
    }
    ++failures;
    EXPECT_NE(report.find("memory allocation failed"), std::string::npos) << n;
    ASSERT_LT(n, 100000);
  }
  EXPECT_GT(failures, 5);
}

TEST(AllocationFailure, EveryFailedAllocationGivesNull) {
  expect_every_failed_allocation_gives_null(
      velmo_floor_framing_plan,
      R"({"beams":[[1,[[[[0,0],[4,0],[4,4]],[[1,1],[2,1],[2,2]]]]],[1.05,[[[[9,9],[10,9]]]]]],)"
      R"("columns":[null,[0,0,0,0,0,9]],"unsupported":[[0,0,0,1,1,2]],"elevation_tolerance":0.1,"epsilon":0.01})");
}

TEST(AllocationFailure, EveryFailedAllocationInAChangeComparisonGivesNull) {
  std::ifstream file(VELMO_SOURCE_DIR "/examples/requests/compare.json");
  std::stringstream request;
  request << file.rdbuf();
  expect_every_failed_allocation_gives_null(velmo_changes_request, request.str());
}

// Also while the workbook's parts are being parsed, where a failure inside a parser callback
// must not leave the parser behind.
TEST(AllocationFailure, EveryFailedAllocationInAWorkbookImportGivesNull) {
  expect_every_failed_allocation_gives_null(
      velmo_element_workbook,
      "\"" VELMO_SOURCE_DIR "/examples/requests/element_workbook.xlsx\"");
}

// A raw-array export gives 0 instead, and leaves the caller's buffer untouched.
TEST(AllocationFailure, EveryFailedAllocationInBeamDetectionGivesZero) {
  // A pair, a rectangle of four lines, a closed polyline, an open one and an excluded line.
  const std::vector<double> stream{
      1, 6, 0, 0, 0, 10, 0, 0,  1, 6, 0, 1, 0, 10, 1, 0,       //
      1, 6, 0, 5, 0, 10, 5, 0,  1, 6, 10, 5, 0, 10, 6, 0,      //
      1, 6, 10, 6, 0, 0, 6, 0,  1, 6, 0, 6, 0, 0, 5, 0,        //
      2, 15, 0, 9, 0, 10, 9, 0, 10, 10, 0, 0, 10, 0, 0, 9, 0,  //
      2, 9, 0, 20, 0, 5, 20, 0, 5, 25, 0, 4, 6, 0, 30, 0, 5, 30, 0};
  const auto detect = [&](std::vector<double>& out) {
    return velmo_beam_detect(stream.data(), stream.size(), 0.5, 2, 0.5, out.data(), 16);
  };
  std::vector<double> good(8 * 16, -1);
  const std::size_t n = detect(good);
  ASSERT_GT(n, 4u);
  int failures = 0;
  for (long k = 0;; ++k) {
    std::vector<double> out(8 * 16, -1);
    testing::internal::CaptureStderr();
    allocations_left = k;
    const std::size_t got = detect(out);
    allocations_left = -1;
    const std::string report = testing::internal::GetCapturedStderr();
    if (got != 0) {
      EXPECT_EQ(got, n);
      EXPECT_EQ(out, good);
      break;
    }
    ++failures;
    EXPECT_NE(report.find("memory allocation failed"), std::string::npos) << k;
    EXPECT_EQ(out, std::vector<double>(8 * 16, -1)) << k;
    ASSERT_LT(k, 10000);
  }
  EXPECT_GT(failures, 5);
}

// The family preview gives 0 likewise, with its file and stream closed on the way out.
TEST(AllocationFailure, EveryFailedAllocationInAFamilyPreviewGivesZero) {
  const std::string path = VELMO_SOURCE_DIR "/examples/requests/family_preview.cfb";
  const auto preview = [&](std::vector<unsigned char>& buffer, std::size_t& offset) {
    return velmo_family_preview(path.data(), static_cast<std::ptrdiff_t>(path.size()),
                                buffer.data(), static_cast<std::ptrdiff_t>(buffer.size()), &offset);
  };
  std::vector<unsigned char> good(4096, 0xEE);
  std::size_t good_offset = 0;
  const std::size_t n = preview(good, good_offset);
  ASSERT_GT(n, 0u);
  int failures = 0;
  for (long k = 0;; ++k) {
    std::vector<unsigned char> buffer(4096, 0xEE);
    std::size_t offset = 0x5EB7;
    testing::internal::CaptureStderr();
    allocations_left = k;
    const std::size_t got = preview(buffer, offset);
    allocations_left = -1;
    const std::string report = testing::internal::GetCapturedStderr();
    if (got != 0) {
      EXPECT_EQ(got, n);
      EXPECT_EQ(offset, good_offset);
      EXPECT_EQ(buffer, good);
      break;
    }
    ++failures;
    EXPECT_NE(report.find("memory allocation failed"), std::string::npos) << k;
    EXPECT_EQ(offset, 0x5EB7u) << k;
    ASSERT_LT(k, 10000);
  }
  EXPECT_GT(failures, 2);
}

}  // namespace
