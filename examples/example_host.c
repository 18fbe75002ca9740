/* A minimal host: loads libvelmo_core.so at run time, as a host application would load the
 * library, and sends it each bundled sample request. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

/* Looks up each export by name in the loaded library, calls it with a sample and prints what comes
   back. The text exports take a JSON string and return text that goes back to the library's own
   release function, while beam detection fills an array the host allocates. Each run reports 0 or
   1, and main adds these up for the exit code. The pointer types here must match the library's
   signatures, because dlsym returns an untyped address that the compiler cannot check. */
typedef char *(*text_export)(const char *);
typedef void (*release_text)(char *);
typedef size_t (*beam_detect)(const double *, size_t, double, double, double, double *, size_t);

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
  text_export call = (text_export)dlsym(lib, export_name);
  release_text release = (release_text)dlsym(lib, "velmo_floor_free");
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
  text_export call = (text_export)dlsym(lib, "velmo_element_workbook");
  release_text release = (release_text)dlsym(lib, "velmo_element_workbook_free");
  char request[8200];
  size_t n = 0;
  request[n++] = '"';
  /* A pass adds at most two characters. Starting at the limit, n = 8196, it ends at 8198, which
     leaves bytes 8198 and 8199 for the closing quote and the NUL. */
  for (const char *p = workbook_path; *p && n < sizeof request - 3; ++p) {
    /* Quotes and backslashes would end or alter the JSON string, so a"b is sent as a\"b. */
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
  beam_detect call = (beam_detect)dlsym(lib, "velmo_beam_detect");
  if (!call) {
    fprintf(stderr, "cannot find velmo_beam_detect\n");
    return 1;
  }
  const size_t len = sizeof beam_plan / sizeof beam_plan[0];
  /* Ask for the count first, then call again with room for every record. */
  size_t n = call(beam_plan, len, 0.5, 2.0, 1.0, NULL, 0);
  /* A record is eight doubles: two end points, the width and the status. */
  double *records = malloc(n * 8 * sizeof(double));
  /* malloc(0) may return NULL, so a null pointer is a failure only when there are records to
     store. */
  if (n > 0 && !records) return 1;
  if (call(beam_plan, len, 0.5, 2.0, 1.0, records, n) != n) {
    free(records);
    return 1;
  }
  /* The order matters: the status number in r[7] is the index into this table. */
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

int main(int argc, char **argv) {
  const char *library = argc > 1 ? argv[1] : "./libvelmo_core.so";
  const char *requests = argc > 2 ? argv[2] : "examples/requests";
  /* RTLD_NOW resolves all undefined symbols here, so a missing dependency fails at load and not in
     the middle of a run. */
  void *lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  char path[4096];
  /* A failed run only raises the count, so the remaining samples are still sent. */
  int failures = 0;
  snprintf(path, sizeof path, "%s/floor_scan.json", requests);
  failures += run_text(lib, "velmo_floor_scan", path);
  snprintf(path, sizeof path, "%s/framing_plan.json", requests);
  failures += run_text(lib, "velmo_floor_framing_plan", path);
  failures += run_beam_detect(lib);
  snprintf(path, sizeof path, "%s/compare.json", requests);
  failures += run_text(lib, "velmo_changes_request", path);
  snprintf(path, sizeof path, "%s/element_workbook.xlsx", requests);
  failures += run_workbook(lib, path);
  dlclose(lib);
  return failures == 0 ? 0 : 1;
}
