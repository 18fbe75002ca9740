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

// Aliases rather than wrappers: the four names are the same function, in the ELF symbol table
// and in the DLL's export table alike. Nothrow as the compiler finds the target where it cannot
// be interposed (Windows).
#if defined(__clang__)
// clang takes nothrow here for a noexcept that the header's declarations do not carry.
#define VELMO_RELEASE_ALIAS __attribute__((alias("velmo_floor_free")))
#else
#define VELMO_RELEASE_ALIAS __attribute__((alias("velmo_floor_free"), nothrow))
#endif
VELMO_API void velmo_wall_finish_free(char* text) VELMO_RELEASE_ALIAS;
VELMO_API void velmo_changes_free(char* text) VELMO_RELEASE_ALIAS;
VELMO_API void velmo_element_workbook_free(char* text) VELMO_RELEASE_ALIAS;
}
