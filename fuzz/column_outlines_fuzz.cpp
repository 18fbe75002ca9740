// Feeds velmo_column_outlines streams built from the fuzzer's bytes: lines, polylines (closed or
// open, some running around a centre like a circle), arcs with turns near the full-turn and gap
// tolerances, mixed with raw doubles for kinds, counts and values. Checks the copy rule (a second
// call with capacity n returns n and writes nothing past n records) and the shape of each record.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "raw_array_fuzzing.h"
#include "velmo_core.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A turn in eighths of a full turn, now and then nudged by about a thousandth of a radian.
double turn(velmo::fuzz::Bytes& in) {
  const std::uint8_t b = in.byte();
  double v = static_cast<double>(static_cast<int>(b & 0x3f) - 16) * (kTwoPi / 8);
  if (b & 0x80) v += (static_cast<double>(in.byte() % 9) - 4) * 0.001;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmo::fuzz::Bytes in(data, size);
  std::vector<double> stream;
  while (!in.empty()) {
    const std::uint8_t shape = in.byte();
    switch (shape % 8) {
      case 0:
      case 1: {  // a line
        stream.insert(stream.end(), {1, 6});
        for (int i = 0; i < 6; ++i) stream.push_back(i % 3 == 2 ? 0.0 : in.coordinate());
        break;
      }
      case 2:
      case 3: {  // a polyline of loose points, closed when asked
        const int points = in.byte() % 10;
        const bool closed = shape & 0x10;
        stream.push_back(2);
        stream.push_back(3.0 * (points + (closed && points > 0 ? 1 : 0)));
        const std::size_t first = stream.size();
        for (int i = 0; i < points; ++i)
          stream.insert(stream.end(),
                        {in.coordinate(), in.coordinate(), shape & 0x20 ? 0.0 : in.coordinate()});
        if (closed && points > 0)
          stream.insert(stream.end(), stream.begin() + first, stream.begin() + first + 3);
        break;
      }
      case 4: {  // a closed polygon about a centre, its radius swinging, traced once or twice
        const int corners = 6 + in.byte() % 14;
        const int turns = 1 + (shape >> 7);
        const double cx = in.coordinate(), cy = in.coordinate();
        const double r = 0.25 * (in.byte() % 8);
        const double swing = 0.01 * (in.byte() % 4);
        stream.push_back(2);
        stream.push_back(3.0 * (corners * turns + 1));
        for (int k = 0; k <= corners * turns; ++k) {
          const double a = kTwoPi * k / corners;
          const double rk = r * (1 + (k % 2 ? swing : 0));
          stream.insert(stream.end(), {cx + rk * std::cos(a), cy + rk * std::sin(a), 0.0});
        }
        break;
      }
      case 5:
      case 6: {  // an arc
        const double cx = in.coordinate(), cy = in.coordinate();
        const double r = 0.25 * (in.byte() % 8) + (static_cast<double>(in.byte() % 5) - 2) * 0.001;
        stream.insert(stream.end(), {3, 6, cx, cy, 0.0, r, turn(in), turn(in)});
        break;
      }
      default:  // anything at all
        stream.push_back(in.raw());
        break;
    }
  }

  const std::vector<double> records = velmo::fuzz::check_copy_rule(
      [&](double* out, std::size_t capacity) {
        return velmo_column_outlines(stream.data(), stream.size(), out, capacity);
      },
      6);
  if (records.size() / 6 > stream.size()) std::abort();  // each comes from a stream record
  for (std::size_t r = 0; r < records.size(); r += 6) {
    const double* o = &records[r];  // cx, cy, length, width, angle, circle
    if (o[5] == 1.0) {
      if (o[2] != o[3] || o[4] != 0.0) std::abort();
    } else if (o[5] != 0.0 || !(o[4] >= 0 && o[4] <= 3.141592653589793)) {
      std::abort();
    }
  }
  return 0;
}
