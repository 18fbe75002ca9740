// Makes one call that ends in the way its argument names, so that a test can read exactly what
// the library writes to standard error: "malformed" sends a request that is refused, "internal"
// runs a text export whose body meets a violated invariant.
#include <cstring>

#include "text_export/frame.h"
#include "velmo_core.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (std::strcmp(argv[1], "malformed") == 0) {
    char* result = velmo_floor_scan("{\"groups\":[}");
    return result == nullptr ? 0 : 1;
  }
  if (std::strcmp(argv[1], "internal") == 0) {
    char* result = velmo::run_text_export("[]", [](const char*, velmo::json::Writer&) {
      velmo::fail("probe invariant");
    });
    return result == nullptr ? 0 : 1;
  }
  return 2;
}
