// The copy rule of every export that returns records into a caller's buffer.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

namespace velmo {

// Copies the finished result only when it fits whole; otherwise the buffer is left untouched, so
// a caller can ask with capacity 0 and call again with room for the returned count.
template <class Record, class Allocator, class Out>
std::size_t copy_records(const std::vector<Record, Allocator>& records, Out* out,
                         std::size_t capacity) {
  static_assert(std::is_trivially_copyable_v<Record> && sizeof(Record) % sizeof(Out) == 0);
  const std::size_t n = records.size();
  if (n >= 1 && n <= capacity) std::memcpy(out, records.data(), n * sizeof(Record));
  return n;
}

}  // namespace velmo
