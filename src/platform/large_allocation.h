// Storage for the large working tables of one call: each allocation of 2 MiB or more gets its own
// mapping in whole huge pages. A large plan's tables are fresh memory on every call, and touching
// them page by page costs a fault per 4 KiB; in huge pages the same tables fault a few dozen times
// and miss the TLB far less in their random accesses. Smaller allocations go to operator new.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace velmo {

// allocate_large throws std::bad_alloc when memory runs out. Sizes below kLargeAllocation are not
// theirs.
void* allocate_large(std::size_t bytes);
void release_large(void* p, std::size_t bytes) noexcept;
// For a large block of the C heap that is about to be written through, such as a growing result
// text: its whole huge pages fault once per 2 MiB rather than once per 4 KiB. Only a hint.
void prefer_huge_pages(void* p, std::size_t bytes) noexcept;

#if defined(__SANITIZE_ADDRESS__)
#define VELMO_LARGE_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMO_LARGE_ON_HEAP 1
#endif
#endif

#if defined(__linux__) && !defined(VELMO_LARGE_ON_HEAP)
inline constexpr std::size_t kLargeAllocation = std::size_t{2} << 20;
#else
// Sanitizer builds keep every table on the allocator that checks its bounds.
inline constexpr std::size_t kLargeAllocation = static_cast<std::size_t>(-1);
#endif

template <class T>
struct LargeAllocator {
  using value_type = T;

  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLargeAllocation) return static_cast<T*>(::operator new(bytes));
    return static_cast<T*>(allocate_large(bytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLargeAllocation) return ::operator delete(p);
    release_large(p, bytes);
  }

  template <class U>
  friend bool operator==(const LargeAllocator&, const LargeAllocator<U>&) {
    return true;
  }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace velmo
