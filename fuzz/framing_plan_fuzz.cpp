// Arbitrary bytes as a framing-plan request: never a crash, and a result is always one valid
// JSON value (a list) that the release function takes back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <rapidjson/document.h>

#include "velmo_core.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string request(reinterpret_cast<const char*>(data), size);
  char* result = velmo_floor_framing_plan(request.c_str());
  if (result != nullptr) {
    rapidjson::Document d;
    d.Parse(result);
    if (d.HasParseError() || !d.IsArray()) std::abort();
  }
  velmo_floor_free(result);
  return 0;
}
