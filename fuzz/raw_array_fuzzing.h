// What the raw-array fuzzers share: the reading of their input bytes (single bytes, raw doubles,
// and plan coordinates on a coarse grid, so that generated ends meet, lines pair and loops close;
// past the end every read gives zeros), and the check of the copy rule.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velmo::fuzz {

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return size_ == 0; }
  std::uint8_t byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  // Eight bytes, the first the lowest.
  double raw() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= std::uint64_t{byte()} << (8 * i);
    return std::bit_cast<double>(bits);
  }
  // A coordinate on a grid of quarter feet, now and then nudged by about a millimetre.
  double coordinate() {
    const std::uint8_t b = byte();
    double v = static_cast<double>(static_cast<std::int8_t>(b & 0x7f) - 32) * 0.25;
    if (b & 0x80) v += (static_cast<double>(byte() % 7) - 3) * 0.001;
    return v;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// `call(out, capacity)` runs a record export on fixed arguments; a record is `size` doubles. A
// call with capacity n writes exactly the n records, one with room to spare writes the same n,
// and one with room for n - 1 writes nothing; every call returns n. Gives the records.
template <class Call>
std::vector<double> check_copy_rule(Call&& call, std::size_t size) {
  const std::size_t n = call(nullptr, 0);
  constexpr double kGuard = -12345.678;
  std::vector<double> first(size * (n + 1), kGuard);
  std::vector<double> second(size * (n + 1), kGuard);
  if (call(first.data(), n) != n || call(second.data(), n + 1) != n) std::abort();
  for (std::size_t i = size * n; i < first.size(); ++i)
    if (first[i] != kGuard || second[i] != kGuard) std::abort();
  if (std::memcmp(first.data(), second.data(), size * n * sizeof(double)) != 0) std::abort();
  if (n > 0 && call(second.data(), n - 1) != n) std::abort();
  if (std::memcmp(first.data(), second.data(), size * n * sizeof(double)) != 0) std::abort();
  first.resize(size * n);
  return first;
}

}  // namespace velmo::fuzz
