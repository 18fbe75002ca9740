// Feeds arbitrary bytes to the workbook import as a file. Whatever the bytes, the import answers
// (never null, never a crash) with valid JSON: one object holding either "error" or "sheets".
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "text_export/frame.h"
#include "text_export/json_value.h"
#include "velmo_core.h"

namespace {

const std::string& workbook_path() {
  static const std::string path = [] {
    char name[] = "/tmp/velmo-fuzz-workbook-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    return std::string(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FILE* file = std::fopen(workbook_path().c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  const std::string request = "\"" + workbook_path() + "\"";
  char* result = velmo_element_workbook(request.c_str());
  if (result == nullptr) std::abort();
  const velmo::json::Value value =
      velmo::parse_json(result, velmo::json::DepthRule::EveryLevel, velmo::json::read_value);
  const auto& members = value.as_object();
  if (members.size() != 1 || (members[0].key != "error" && members[0].key != "sheets"))
    std::abort();
  velmo_element_workbook_free(result);
  return 0;
}
