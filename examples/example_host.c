/* A minimal host: loads libvelmo_core.so (velmo_core.dll on Windows) at run time, as a host application would load the
 * library, and sends it each bundled sample request. Built with VELMO_EXAMPLE_LINKED it links the
 * library instead, as a program built against an installed copy does; the library argument is
 * then unused. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(VELMO_EXAMPLE_LINKED)
#include "velmo_core.h"

static const struct {
  const char *name;
  void *address;
} linked_exports[] = {
    {"velmo_floor_scan", (void *)velmo_floor_scan},
    {"velmo_floor_framing_plan", (void *)velmo_floor_framing_plan},
    {"velmo_wall_finish_footprint", (void *)velmo_wall_finish_footprint},
    {"velmo_beam_detect", (void *)velmo_beam_detect},
    {"velmo_column_outlines", (void *)velmo_column_outlines},
    {"velmo_beam_duplicates", (void *)velmo_beam_duplicates},
    {"velmo_beam_supports", (void *)velmo_beam_supports},
    {"velmo_column_duplicates", (void *)velmo_column_duplicates},
    {"velmo_grid_keep", (void *)velmo_grid_keep},
    {"velmo_changes_request", (void *)velmo_changes_request},
    {"velmo_inspector_bounds", (void *)velmo_inspector_bounds},
    {"velmo_element_workbook", (void *)velmo_element_workbook},
    {"velmo_family_preview", (void *)velmo_family_preview},
    {"velmo_floor_free", (void *)velmo_floor_free},
    {"velmo_element_workbook_free", (void *)velmo_element_workbook_free},
};

static void *open_library(const char *path) {
  (void)path;
  return (void *)linked_exports;
}

static void *find_export(void *lib, const char *name) {
  (void)lib;
  for (size_t i = 0; i < sizeof linked_exports / sizeof linked_exports[0]; ++i)
    if (strcmp(linked_exports[i].name, name) == 0) return linked_exports[i].address;
  return NULL;
}

static void close_library(void *lib) { (void)lib; }
#elif defined(_WIN32)
#include <windows.h>

#define DEFAULT_LIBRARY "velmo_core.dll"

static void *open_library(const char *path) {
  HMODULE lib = LoadLibraryA(path);
  if (!lib) fprintf(stderr, "cannot load %s: error %lu\n", path, (unsigned long)GetLastError());
  return (void *)lib;
}

static void *find_export(void *lib, const char *name) {
  return (void *)GetProcAddress((HMODULE)lib, name);
}

static void close_library(void *lib) { FreeLibrary((HMODULE)lib); }
#else
#include <dlfcn.h>

static void *open_library(const char *path) {
  void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib) fprintf(stderr, "%s\n", dlerror());
  return lib;
}

static void *find_export(void *lib, const char *name) { return dlsym(lib, name); }

static void close_library(void *lib) { dlclose(lib); }
#endif

#if !defined(DEFAULT_LIBRARY)
#define DEFAULT_LIBRARY "./libvelmo_core.so"
#endif

typedef char *(*text_export)(const char *);
typedef void (*release_text)(char *);
typedef size_t (*beam_detect)(const double *, size_t, double, double, double, double *, size_t);
typedef size_t (*column_outlines)(const double *, size_t, double *, size_t);
typedef size_t (*family_preview)(const char *, ptrdiff_t, unsigned char *, ptrdiff_t, size_t *);
typedef void (*inspector_bounds)(const double *, size_t, float *, uint32_t *);
typedef void (*beam_duplicates)(const double *, size_t, const double *, size_t, double, uint8_t *);
typedef size_t (*beam_supports)(const double *, size_t, const double *, size_t, uint64_t *,
                                size_t);
typedef void (*column_duplicates)(const double *, size_t, const double *, size_t, uint8_t *);
typedef void (*grid_keep)(const double *, size_t, const double *, size_t, double, double,
                          uint8_t *);

/* Returns the whole file as a NUL-terminated buffer that the caller frees, or NULL if opening,
   allocating or reading it in full fails. */
static char *read_file(const char *path) {
  FILE *f = fopen(path, "rb");
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  char *text = malloc((size_t)n + 1);
  if (text && fread(text, 1, (size_t)n, f) != (size_t)n) {
    free(text);
    text = NULL;
  }
  if (text) text[n] = '\0';
  fclose(f);
  return text;
}

static int run_text(void *lib, const char *export_name, const char *request_path) {
  text_export call = (text_export)find_export(lib, export_name);
  release_text release = (release_text)find_export(lib, "velmo_floor_free");
  char *request = read_file(request_path);
  if (!call || !release || !request) {
    fprintf(stderr, "cannot run %s on %s\n", export_name, request_path);
    free(request);
    return 1;
  }
  char *result = call(request);
  printf("%s(%s):\n%s\n\n", export_name, request_path, result ? result : "(null)");
  release(result);
  free(request);
  return result ? 0 : 1;
}

/* The workbook import takes the file's path as a JSON string. */
static int run_workbook(void *lib, const char *workbook_path) {
  text_export call = (text_export)find_export(lib, "velmo_element_workbook");
  release_text release = (release_text)find_export(lib, "velmo_element_workbook_free");
  char request[8200];
  size_t n = 0;
  request[n++] = '"';
  for (const char *p = workbook_path; *p && n < sizeof request - 3; ++p) {
    if (*p == '"' || *p == '\\') request[n++] = '\\';
    request[n++] = *p;
  }
  request[n++] = '"';
  request[n] = '\0';
  if (!call || !release) {
    fprintf(stderr, "cannot run velmo_element_workbook\n");
    return 1;
  }
  char *result = call(request);
  printf("velmo_element_workbook(%s):\n%s\n\n", request, result ? result : "(null)");
  release(result);
  return result ? 0 : 1;
}

/* A small drawn plan: two parallel lines 1 ft apart, a 10 x 1 ft rectangle as a closed
 * polyline, a line drawn twice (once reversed) and a sloped line. */
static const double beam_plan[] = {
    1, 6, 0, 0, 0, 12, 0, 0,
    1, 6, 12, 1, 0, 0, 1, 0,
    2, 15, 0, 5, 0, 10, 5, 0, 10, 6, 0, 0, 6, 0, 0, 5, 0,
    1, 6, 0, 10, 0, 8, 10, 0,
    1, 6, 8, 10, 0, 0, 10, 0,
    1, 6, 0, 14, 0, 6, 14, 1,
};

static int run_beam_detect(void *lib) {
  beam_detect call = (beam_detect)find_export(lib, "velmo_beam_detect");
  if (!call) {
    fprintf(stderr, "cannot find velmo_beam_detect\n");
    return 1;
  }
  const size_t len = sizeof beam_plan / sizeof beam_plan[0];
  /* Ask for the count first, then call again with room for every record. */
  size_t n = call(beam_plan, len, 0.5, 2.0, 1.0, NULL, 0);
  double *records = malloc(n * 8 * sizeof(double));
  if (n > 0 && !records) return 1;
  if (call(beam_plan, len, 0.5, 2.0, 1.0, records, n) != n) {
    free(records);
    return 1;
  }
  static const char *status[] = {"beam", "unpaired", "ambiguous", "rejected"};
  printf("velmo_beam_detect: %zu records\n", n);
  for (size_t i = 0; i < n; ++i) {
    const double *r = records + 8 * i;
    printf("  (%g, %g, %g) to (%g, %g, %g) width %g %s\n", r[0], r[1], r[2], r[3], r[4], r[5], r[6],
           status[(int)r[7]]);
  }
  printf("\n");
  free(records);
  return 0;
}

/* Columns drawn four ways: a 2 x 1 ft rectangle as a closed polyline, a 1 ft square as four
 * lines, a circle of radius 0.5 ft as one full arc and one of radius 0.75 ft as two half arcs;
 * and a stray open polyline, which is no column. */
static const double column_plan[] = {
    2, 15, 0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0, 0, 0, 0,
    1, 6, 10, 0, 0, 11, 0, 0,
    1, 6, 11, 0, 0, 11, 1, 0,
    1, 6, 11, 1, 0, 10, 1, 0,
    1, 6, 10, 1, 0, 10, 0, 0,
    3, 6, 20, 0.5, 0, 0.5, 0, 6.283185307179586,
    3, 6, 30, 0.5, 0, 0.75, 0, 3.141592653589793,
    3, 6, 30, 0.5, 0, 0.75, 3.141592653589793, 3.141592653589793,
    2, 12, 0, 5, 0, 3, 5, 0, 3, 8, 0, 0, 8, 0,
};

static int run_column_outlines(void *lib) {
  column_outlines call = (column_outlines)find_export(lib, "velmo_column_outlines");
  if (!call) {
    fprintf(stderr, "cannot find velmo_column_outlines\n");
    return 1;
  }
  const size_t len = sizeof column_plan / sizeof column_plan[0];
  size_t n = call(column_plan, len, NULL, 0);
  double *records = malloc(n * 6 * sizeof(double));
  if (n > 0 && !records) return 1;
  if (call(column_plan, len, records, n) != n) {
    free(records);
    return 1;
  }
  printf("velmo_column_outlines: %zu outlines\n", n);
  for (size_t i = 0; i < n; ++i) {
    const double *r = records + 6 * i;
    if (r[5] == 1.0)
      printf("  circle at (%g, %g) diameter %g\n", r[0], r[1], r[2]);
    else
      printf("  rectangle at (%g, %g) %g x %g angle %g\n", r[0], r[1], r[2], r[3], r[4]);
  }
  printf("\n");
  free(records);
  return 0;
}

static unsigned long big_endian_32(const unsigned char *p) {
  return (unsigned long)p[0] << 24 | (unsigned long)p[1] << 16 | (unsigned long)p[2] << 8 | p[3];
}

/* The preview image of a family file: a buffer of 2 MiB always has room for its stream. */
static int run_family_preview(void *lib, const char *family_path) {
  family_preview call = (family_preview)find_export(lib, "velmo_family_preview");
  const ptrdiff_t capacity = 2097152;
  unsigned char *buffer = malloc((size_t)capacity);
  if (!call || !buffer) {
    fprintf(stderr, "cannot run velmo_family_preview\n");
    free(buffer);
    return 1;
  }
  size_t offset = 0;
  const size_t length = call(family_path, (ptrdiff_t)strlen(family_path), buffer, capacity, &offset);
  if (length == 0) {
    printf("velmo_family_preview(%s): no preview\n\n", family_path);
  } else {
    /* The IHDR chunk follows the 8-byte signature: length, type, then width and height. */
    printf("velmo_family_preview(%s): PNG at offset %zu, %zu bytes, %lu x %lu\n\n", family_path,
           offset, length, big_endian_32(buffer + offset + 16), big_endian_32(buffer + offset + 20));
  }
  free(buffer);
  return length != 0 ? 0 : 1;
}

/* Two element boxes, a wall and a column, in feet: min x, min y, min z, max x, max y, max z. */
static const double inspector_boxes[] = {
    0, 0, 0, 20, 0.5, 10,
    9.5, 4.5, 0, 10.5, 5.5, 10,
};

static int run_inspector(void *lib) {
  inspector_bounds call = (inspector_bounds)find_export(lib, "velmo_inspector_bounds");
  if (!call) {
    fprintf(stderr, "cannot find velmo_inspector_bounds\n");
    return 1;
  }
  enum { boxes = sizeof inspector_boxes / sizeof inspector_boxes[0] / 6 };
  float vertices[24 * boxes];
  uint32_t indices[36 * boxes];
  call(inspector_boxes, boxes, vertices, indices);
  printf("velmo_inspector_bounds: %d boxes, %d vertices, %d indices\n", boxes, 8 * boxes, 36 * boxes);
  for (int b = 0; b < boxes; ++b) {
    const float *lo = vertices + 24 * b, *hi = vertices + 24 * b + 18; /* corners 0 and 6 */
    printf("  box %d: (%g, %g, %g) to (%g, %g, %g), first triangle %u %u %u\n", b, lo[0], lo[1],
           lo[2], hi[0], hi[1], hi[2], indices[36 * b], indices[36 * b + 1], indices[36 * b + 2]);
  }
  printf("\n");
  return 0;
}

static void print_flags(const char *name, const uint8_t *flags, size_t n) {
  printf("%s:", name);
  for (size_t i = 0; i < n; ++i) printf(" %u", flags[i]);
  printf("\n\n");
}

/* Candidate beams (x0, y0, x1, y1, z) against existing ones, 1 cm tolerance: the first is an
 * existing beam drawn reversed, the second lies 1 ft higher, the third is new. */
static int run_beam_duplicates(void *lib) {
  beam_duplicates call = (beam_duplicates)find_export(lib, "velmo_beam_duplicates");
  if (!call) return 1;
  static const double existing[] = {0, 0, 20, 0, 10, 0, 20, 20, 20, 10};
  static const double candidates[] = {20, 0.01, 0, 0, 10, 0, 20, 20, 20, 11, 20, 0, 20, 20, 10};
  uint8_t flags[3];
  call(candidates, 3, existing, 2, 0.0328, flags);
  print_flags("velmo_beam_duplicates", flags, 3);
  return 0;
}

/* Beam end points (x, y, z) and two column boxes 2 ft square, from 0 to 10 ft high; the last
 * point lies 1.5 mm above a box, within the 3 mm that boxes grow by. */
static int run_beam_supports(void *lib) {
  beam_supports call = (beam_supports)find_export(lib, "velmo_beam_supports");
  if (!call) return 1;
  static const double points[] = {0, 0, 10, 20, 0, 10, 10, 0, 10, 20.5, 1, 10.005};
  static const double boxes[] = {-1, -1, 0, 1, 1, 10, 19, -1, 0, 21, 1, 10};
  size_t n = call(points, 4, boxes, 2, NULL, 0);
  uint64_t pairs[8];
  if (n > 4 || call(points, 4, boxes, 2, pairs, 4) != n) return 1;
  printf("velmo_beam_supports: %zu pairs\n", n);
  for (size_t i = 0; i < n; ++i)
    printf("  point %llu on box %llu\n", (unsigned long long)pairs[2 * i],
           (unsigned long long)pairs[2 * i + 1]);
  printf("\n");
  return 0;
}

/* Columns (x, y, z_bottom, z_top) against existing axes (x0, y0, z0, x1, y1, z1): the first
 * stands 1 cm off a vertical axis, the second on another storey, the third beside a leaning
 * axis whose lower part passes through it. */
static int run_column_duplicates(void *lib) {
  column_duplicates call = (column_duplicates)find_export(lib, "velmo_column_duplicates");
  if (!call) return 1;
  static const double axes[] = {0, 0, 0, 0, 0, 10, 30, 0, 0, 40, 0, 10};
  static const double columns[] = {0.0328, 0, 0, 10, 0, 0, 10, 20, 31, 0, 5, 10};
  uint8_t flags[3];
  call(columns, 3, axes, 2, flags);
  print_flags("velmo_column_duplicates", flags, 3);
  return 0;
}

/* Grid lines (x0, y0, x1, y1) against one existing line along y = 0: a stretch further along
 * it, a parallel line 30 ft off, the same parallel line drawn again reversed, a crossing line. */
static int run_grid_keep(void *lib) {
  grid_keep call = (grid_keep)find_export(lib, "velmo_grid_keep");
  if (!call) return 1;
  static const double existing[] = {0, 0, 100, 0};
  static const double segments[] = {150, 0, 200, 0, 0, 30, 100, 30, 100, 30, 0, 30,
                                    50, -10, 50, 40};
  uint8_t flags[4];
  call(segments, 4, existing, 1, 0.01, 0.001, flags);
  print_flags("velmo_grid_keep", flags, 4);
  return 0;
}

int main(int argc, char **argv) {
  const char *library = argc > 1 ? argv[1] : DEFAULT_LIBRARY;
  const char *requests = argc > 2 ? argv[2] : "examples/requests";
  void *lib = open_library(library);
  if (!lib) return 1;
  char path[4096];
  int failures = 0;
  snprintf(path, sizeof path, "%s/floor_scan.json", requests);
  failures += run_text(lib, "velmo_floor_scan", path);
  snprintf(path, sizeof path, "%s/framing_plan.json", requests);
  failures += run_text(lib, "velmo_floor_framing_plan", path);
  snprintf(path, sizeof path, "%s/wall_finish_footprint.json", requests);
  failures += run_text(lib, "velmo_wall_finish_footprint", path);
  failures += run_beam_detect(lib);
  failures += run_column_outlines(lib);
  failures += run_beam_duplicates(lib);
  failures += run_beam_supports(lib);
  failures += run_column_duplicates(lib);
  failures += run_grid_keep(lib);
  snprintf(path, sizeof path, "%s/compare.json", requests);
  failures += run_text(lib, "velmo_changes_request", path);
  snprintf(path, sizeof path, "%s/scene.json", requests);
  failures += run_text(lib, "velmo_changes_request", path);
  failures += run_inspector(lib);
  snprintf(path, sizeof path, "%s/element_workbook.xlsx", requests);
  failures += run_workbook(lib, path);
  snprintf(path, sizeof path, "%s/family_preview.cfb", requests);
  failures += run_family_preview(lib, path);
  close_library(lib);
  return failures == 0 ? 0 : 1;
}
