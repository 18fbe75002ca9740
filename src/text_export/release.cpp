// The one release function for every returned text, under the four names hosts use per area.
#include <cstdlib>
#include <cstring>

#include "velmo_core.h"

extern "C" {

VELMO_API void velmo_floor_free(char* text) {
  if (text == nullptr) return;
  // Blank the text first so that a use after release reads an empty string, not stale data.
  text[0] = '\0';
  std::free(text);
}

// Aliases rather than wrappers: the four names are the same function. A Windows build exports
// the same symbol under these names from its module-definition file.
VELMO_API void velmo_wall_finish_free(char* text) __attribute__((alias("velmo_floor_free")));
VELMO_API void velmo_changes_free(char* text) __attribute__((alias("velmo_floor_free")));
VELMO_API void velmo_element_workbook_free(char* text) __attribute__((alias("velmo_floor_free")));
}
