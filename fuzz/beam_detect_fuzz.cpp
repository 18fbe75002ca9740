// Feeds velmo_beam_detect streams built from the fuzzer's bytes: mostly well-formed records on a
// coarse grid (so that ends meet, lines pair and loops close), mixed with raw doubles for kinds,
// counts and values. Checks that a second call with capacity n returns the same n, that it
// writes exactly n records, and that the records are a pure function of the arguments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "velmo_core.h"

namespace {

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return size_ == 0; }
  std::uint8_t byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  double raw() {
    double v = 0;
    std::uint8_t b[sizeof v] = {};
    for (std::uint8_t& x : b) x = byte();
    std::memcpy(&v, b, sizeof v);
    return v;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t mode = in.byte();
  const double min_width = mode & 1 ? in.raw() : 0.25 * (in.byte() % 8);
  const double max_width = mode & 2 ? in.raw() : 0.25 * (in.byte() % 16);
  const double min_length = mode & 4 ? in.raw() : 0.25 * (in.byte() % 8);
  std::vector<double> stream;
  while (!in.empty()) {
    const std::uint8_t shape = in.byte();
    switch (shape % 8) {
      case 0:
      case 1:
      case 2:  // a line, or an excluded line
      case 3: {
        stream.push_back(shape % 8 == 3 ? 4 : 1);
        stream.push_back(6);
        for (int i = 0; i < 6; ++i) stream.push_back(i % 3 == 2 ? 0.0 : in.coordinate());
        break;
      }
      case 4:
      case 5: {  // a polyline, closed when asked
        const int points = 2 + in.byte() % 7;
        const bool closed = shape & 0x10;
        stream.push_back(2);
        stream.push_back(3.0 * (points + (closed ? 1 : 0)));
        const std::size_t first = stream.size();
        for (int i = 0; i < points; ++i) {
          stream.push_back(in.coordinate());
          stream.push_back(in.coordinate());
          stream.push_back(0);
        }
        if (closed) stream.insert(stream.end(), stream.begin() + first, stream.begin() + first + 3);
        break;
      }
      default:  // anything at all
        stream.push_back(in.raw());
        break;
    }
  }

  const double* s = stream.data();
  const std::size_t len = stream.size();
  const std::size_t n = velmo_beam_detect(s, len, min_width, max_width, min_length, nullptr, 0);
  if (n > len) std::abort();  // every record comes from at least one stream record
  constexpr double kGuard = -12345.678;
  std::vector<double> first(8 * n + 8, kGuard);
  std::vector<double> second(8 * n + 8, kGuard);
  if (velmo_beam_detect(s, len, min_width, max_width, min_length, first.data(), n) != n)
    std::abort();
  if (velmo_beam_detect(s, len, min_width, max_width, min_length, second.data(), n + 1) != n)
    std::abort();
  for (std::size_t i = 8 * n; i < first.size(); ++i)
    if (first[i] != kGuard || second[i] != kGuard) std::abort();
  if (std::memcmp(first.data(), second.data(), 8 * n * sizeof(double)) != 0) std::abort();
  for (std::size_t r = 0; r < n; ++r) {
    const double status = first[8 * r + 7];
    if (status != 0 && status != 1 && status != 2 && status != 3) std::abort();
  }
  if (n > 0 &&
      velmo_beam_detect(s, len, min_width, max_width, min_length, second.data(), n - 1) != n)
    std::abort();
  if (std::memcmp(first.data(), second.data(), 8 * n * sizeof(double)) != 0) std::abort();
  return 0;
}
