// Arbitrary bytes as a floor-scan request: the export never crashes, and whatever it returns is
// one valid JSON object with "framing" and "panels" lists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text_export/frame.h"
#include "text_export/json_value.h"
#include "velmo_core.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string request(reinterpret_cast<const char*>(data), size);
  char* result = velmo_floor_scan(request.c_str());
  if (result == nullptr) return 0;
  const std::string_view text(result);
  if (text.rfind("{\"framing\":[", 0) != 0 || text.find("],\"panels\":[") == std::string_view::npos)
    std::abort();
  try {
    (void)velmo::parse_json(result, velmo::json::DepthRule::EveryLevel, velmo::json::read_value);
  } catch (...) {
    std::abort();
  }
  velmo_floor_free(result);
  return 0;
}
