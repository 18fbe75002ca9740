/* A minimal host: loads libvelmo_core.so at run time, as a host application would load the
 * library, and sends it each bundled sample request. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

typedef char *(*text_export)(const char *);
typedef void (*release_text)(char *);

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

int main(int argc, char **argv) {
  const char *library = argc > 1 ? argv[1] : "./libvelmo_core.so";
  const char *requests = argc > 2 ? argv[2] : "examples/requests";
  void *lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  char path[4096];
  int failures = 0;
  snprintf(path, sizeof path, "%s/floor_scan.json", requests);
  failures += run_text(lib, "velmo_floor_scan", path);
  snprintf(path, sizeof path, "%s/framing_plan.json", requests);
  failures += run_text(lib, "velmo_floor_framing_plan", path);
  snprintf(path, sizeof path, "%s/element_workbook.xlsx", requests);
  failures += run_workbook(lib, path);
  dlclose(lib);
  return failures == 0 ? 0 : 1;
}
