// Feeds velmo_beam_detect streams built from the fuzzer's bytes: mostly well-formed records on a
// coarse grid (so that ends meet, lines pair and loops close), mixed with raw doubles for kinds,
// counts and values. Checks that a second call with capacity n returns the same n, that it
// writes exactly n records, and that the records are a pure function of the arguments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "raw_array_fuzzing.h"
#include "velmo_core.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmo::fuzz::Bytes in(data, size);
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

  const std::vector<double> records = velmo::fuzz::check_copy_rule(
      [&](double* out, std::size_t capacity) {
        return velmo_beam_detect(stream.data(), stream.size(), min_width, max_width, min_length,
                                 out, capacity);
      },
      8);
  if (records.size() / 8 > stream.size()) std::abort();  // each comes from a stream record
  for (std::size_t r = 7; r < records.size(); r += 8) {
    const double status = records[r];
    if (status != 0 && status != 1 && status != 2 && status != 3) std::abort();
  }
  return 0;
}
