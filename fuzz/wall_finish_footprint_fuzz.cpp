// Arbitrary bytes as a wall-finish footprint request: never a crash, and a result is always one
// valid JSON list of [start, end] pairs that the release function takes back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <rapidjson/document.h>

#include "velmo_core.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string request(reinterpret_cast<const char*>(data), size);
  char* result = velmo_wall_finish_footprint(request.c_str());
  if (result != nullptr) {
    rapidjson::Document d;
    d.Parse(result);
    if (d.HasParseError() || !d.IsArray()) std::abort();
    for (const auto& span : d.GetArray()) {
      if (!span.IsArray() || span.Size() != 2) std::abort();
      for (const auto& end : span.GetArray())
        if (!end.IsNumber() && !end.IsNull()) std::abort();
    }
  }
  velmo_wall_finish_free(result);
  return 0;
}
