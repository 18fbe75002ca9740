// Arbitrary bytes as a change request: the export must never crash, and whatever it returns is
// either null or one valid JSON text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include "velmo_core.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  char* result = velmo_changes_request(text.c_str());
  if (result == nullptr) return 0;
  rapidjson::BaseReaderHandler<> handler;
  rapidjson::Reader reader;
  rapidjson::StringStream stream(result);
  if (reader.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag |
                   rapidjson::kParseFullPrecisionFlag>(stream, handler)
          .IsError())
    std::abort();
  velmo_changes_free(result);
  return 0;
}
