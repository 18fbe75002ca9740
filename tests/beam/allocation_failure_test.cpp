// Failed allocations inside beam detection: each one must give 0 with the buffer untouched
// (never end the process), and nothing may stay allocated (the sanitizer build checks for leaks).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(BeamDetectAllocationFailure, EveryFailedAllocationGivesZero) {
  // A pair, a rectangle of four lines, a closed polyline, an open one and an excluded line.
  const std::vector<double> stream{
      1, 6, 0, 0, 0, 10, 0, 0,  1, 6, 0, 1, 0, 10, 1, 0,                       //
      1, 6, 0, 5, 0, 10, 5, 0,  1, 6, 10, 5, 0, 10, 6, 0,                      //
      1, 6, 10, 6, 0, 0, 6, 0,  1, 6, 0, 6, 0, 0, 5, 0,                        //
      2, 15, 0, 9, 0, 10, 9, 0, 10, 10, 0, 0, 10, 0, 0, 9, 0,                  //
      2, 9, 0, 20, 0, 5, 20, 0, 5, 25, 0, 4, 6, 0, 30, 0, 5, 30, 0};
  std::vector<double> good(8 * 16, -1);
  const std::size_t n =
      velmo_beam_detect(stream.data(), stream.size(), 0.5, 2, 0.5, good.data(), 16);
  ASSERT_GT(n, 4u);
  int failures = 0;
  for (long k = 0;; ++k) {
    std::vector<double> out(8 * 16, -1);
    testing::internal::CaptureStderr();
    allocations_left = k;
    const std::size_t got =
        velmo_beam_detect(stream.data(), stream.size(), 0.5, 2, 0.5, out.data(), 16);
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

}  // namespace
