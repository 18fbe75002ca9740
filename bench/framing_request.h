// A framing-plan request of about 10 MB: 32,000 beams on 40 floors, each a polygon of an outline
// and a hole plus a second polygon, and 16,000 columns of which some have no axis. Shared by the
// export's benchmark and the writer's, which writes the same numbers.
#pragma once

#include <cstdio>
#include <random>
#include <string>

namespace velmo::bench {

inline void append_number(std::string& out, double v) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%.6g", v);
  out.append(text, static_cast<std::size_t>(n));
}

inline const std::string& framing_request() {
  static const std::string text = [] {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(0.0, 400.0);
    std::string s = R"({"beams":[)";
    for (int b = 0; b < 32000; ++b) {
      if (b) s += ',';
      s += '[';
      append_number(s, (b % 40) * 12.5 + (b % 3) * 0.01);
      s += ",[";
      for (int polygon = 0; polygon < 2; ++polygon) {
        s += polygon ? ",[" : "[";
        for (int ring = 0; ring < (polygon ? 1 : 2); ++ring) {
          s += ring ? ",[" : "[";
          const double x = coordinate(random), y = coordinate(random);
          const double w = ring ? 0.2 : 0.8, h = ring ? 5.0 : 20.0;
          const double xs[] = {x, x + w, x + w, x, x};
          const double ys[] = {y, y, y + h, y + h, y};
          for (int p = 0; p < 5; ++p) {
            s += p ? ",[" : "[";
            append_number(s, xs[p]);
            s += ',';
            append_number(s, ys[p]);
            s += ']';
          }
          s += ']';
        }
        s += ']';
      }
      s += "]]";
    }
    s += R"(],"columns":[)";
    for (int c = 0; c < 16000; ++c) {
      if (c) s += ',';
      if (c % 17 == 0) {
        s += "null";
        continue;
      }
      const double x = coordinate(random), y = coordinate(random), z = (c % 40) * 12.5;
      s += '[';
      const double v[] = {x, y, z, x + 0.5, y + 0.5, z + 25.0};
      for (int i = 0; i < 6; ++i) {
        if (i) s += ',';
        append_number(s, v[i]);
      }
      s += ']';
    }
    s += R"(],"unsupported":[)";
    for (int u = 0; u < 2000; ++u) {
      if (u) s += ',';
      s += "[1.5,2.5,";
      append_number(s, (u % 40) * 12.5);
      s += ",100.25,2.5,";
      append_number(s, (u % 40) * 12.5);
      s += ']';
    }
    s += R"(],"elevation_tolerance":0.1,"epsilon":0.01})";
    return s;
  }();
  return text;
}

}  // namespace velmo::bench
