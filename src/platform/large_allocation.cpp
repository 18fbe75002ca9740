/*
 * On Linux, maps blocks that start on a 2 MiB boundary and span whole huge pages; elsewhere it
 * falls back to operator new and delete. No size is stored with a block, so release_large must get
 * the byte count that allocate_large was given.
 */
#include "platform/large_allocation.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velmo {

#if defined(__linux__)
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Rounds up by masking, which needs a power of two: 3 MiB becomes 4 MiB, and 4 MiB stays.
std::size_t whole_pages(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

void* allocate_large(std::size_t bytes) {
  // Keeps the rounding and the extra page below from wrapping around.
  if (bytes > static_cast<std::size_t>(-1) / 2) throw std::bad_alloc();
  const std::size_t len = whole_pages(bytes);
  // One huge page more than needed, so that an aligned start lies inside; the rest goes back.
  const std::size_t mapped = len + kHugePage;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto base = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (base + kHugePage - 1) & ~(kHugePage - 1);
  // For 4 MiB mapped at 5 MiB, the range is 5 to 11 MiB; 6 to 10 is kept and 1 MiB on each side is
  // unmapped.
  if (start != base) munmap(raw, start - base);
  const std::uintptr_t end = start + len;
  if (end != base + mapped) munmap(reinterpret_cast<void*>(end), base + mapped - end);
  // Only a hint: without huge pages the mapping works in small ones.
  madvise(reinterpret_cast<void*>(start), len, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

void release_large(void* p, std::size_t bytes) noexcept { munmap(p, whole_pages(bytes)); }

void prefer_huge_pages(void* p, std::size_t bytes) noexcept {
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
  // Rounding goes inward, so neighbouring heap memory is left out. A block without a whole huge
  // page gives begin >= end and is skipped.
  if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

#else

void* allocate_large(std::size_t bytes) { return ::operator new(bytes); }
void release_large(void* p, std::size_t) noexcept { ::operator delete(p); }
void prefer_huge_pages(void*, std::size_t) noexcept {}

#endif

}  // namespace velmo
