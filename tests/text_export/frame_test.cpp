/*
 * Checks the frame that text exports run in, and the names that the shared library offers. Most
 * tests pass a small callback to run_text_export, directly or through echo_export, and look at the
 * returned text and at what reached stderr: bad input gives null silently, an internal failure
 * gives null with a one-line report. The last test compares the public header with the library's
 * symbol table and then loads the library.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "text_export/frame.h"
#include "text_export/json_value.h"
#include "velmo_core.h"

namespace velmo {
namespace {

using testing::HasSubstr;

// The text is parsed completely before anything is written, so a read error leaves no partial
// output. Numbers come back as doubles: 1 is written as 1.0.
char* echo_export(const char* text) {
  return run_text_export(text, [](const char* t, json::Writer& w) {
    json::Value v = parse_json(t, json::DepthRule::EveryLevel, json::read_value);
    json::write_value(w, v);
  });
}

TEST(TextExportFrame, NullArgumentAndReleaseOfNull) {
  EXPECT_EQ(echo_export(nullptr), nullptr);
  velmo_floor_free(nullptr);
  velmo_wall_finish_free(nullptr);
  velmo_changes_free(nullptr);
  velmo_element_workbook_free(nullptr);
}

TEST(TextExportFrame, EveryReleaseNameFreesAResult) {
  for (void (*release)(char*) :
       {velmo_floor_free, velmo_wall_finish_free, velmo_changes_free, velmo_element_workbook_free}) {
    // Each round needs a result of its own, since releasing it ends its life.
    char* text = echo_export(" [1, {\"a\" : \"b\"}] ");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "[1.0,{\"a\":\"b\"}]");
    release(text);  // the sanitizer build reports a mismatched or leaked block
  }
  // Equal addresses mean that the two names stand for one function; a second function with the
  // same body would normally have its own address.
  EXPECT_EQ(reinterpret_cast<void*>(&velmo_wall_finish_free), reinterpret_cast<void*>(&velmo_floor_free));
}

TEST(TextExportFrame, NothingPastTheFirstNulIsRead) {
  // The request ends at its NUL; what follows would make it invalid.
  const char text[] = "[1]\0garbage";
  // Only a pointer is passed, without the array's length, so the NUL is the sole mark of the end.
  char* result = echo_export(text);
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result, "[1.0]");
  velmo_floor_free(result);
}

TEST(TextExportFrame, InternalFailuresAreReportedAndGiveNull) {
  struct Case {
    const char* name;
    void (*raise)();
    const char* report;
  };
  // The huge vector asks for 2^60 doubles of 8 bytes, 2^63 bytes in all and over the vector's
  // maximum size. It throws std::length_error before allocating, so its report carries the
  // library's text and not the one for a failed allocation.
  const Case cases[] = {
      {"violated check", [] { check(false, "a violated invariant"); }, "a violated invariant"},
      {"index out of range", [] { std::vector<int> v; (void)at(v, 3); }, "index out of range"},
      {"failed allocation", [] { throw std::bad_alloc(); }, "memory allocation failed"},
      {"huge allocation", [] { std::vector<double> v(std::size_t{1} << 60); }, "vector"},
      {"other exception", [] { throw std::runtime_error("from a library"); }, "from a library"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    char* result = run_text_export("[]", [&](const char*, json::Writer& w) {
      // The array is left open on purpose, so each failure happens with output already begun,
      // which must not be returned.
      w.begin_array();
      c.raise();
    });
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, nullptr) << c.name;
    EXPECT_THAT(report, HasSubstr(c.report)) << c.name;
    EXPECT_THAT(report, HasSubstr("thread")) << c.name;
    EXPECT_THAT(report, testing::ContainsRegex("\\.(cpp|h):[0-9]+")) << c.name;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << c.name;
  }
}

TEST(TextExportFrame, ReadErrorsWriteNothing) {
  testing::internal::CaptureStderr();
  // The first text ends inside an array, the second puts a UTF-8 byte order mark before valid
  // JSON.
  EXPECT_EQ(echo_export("[1,"), nullptr);
  EXPECT_EQ(echo_export("\xEF\xBB\xBF[]"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(TextExportFrame, WrittenNulGivesNull) {
  char* result = run_text_export("[]", [](const char*, json::Writer& w) {
    // The explicit length keeps the NUL; built from the literal alone, the view would be empty. A
    // NUL inside a C string would cut the result short unnoticed.
    w.buffer().append(std::string_view("\0", 1));
  });
  EXPECT_EQ(result, nullptr);
}

// The shared library exports exactly the names its public header declares.
TEST(SharedLibrary, ExportsExactlyTheDeclaredNames) {
  const char* source_dir = VELMO_SOURCE_DIR;
  const char* library = VELMO_LIBRARY_PATH;
  std::ifstream header(std::string(source_dir) + "/include/velmo_core.h");
  std::stringstream text;
  text << header.rdbuf();
  const std::string h = text.str();
  std::set<std::string> declared;
  // Each declaration: VELMO_API, a return type, then the name right before its parenthesis.
  for (std::size_t at = h.find("VELMO_API "); at != std::string::npos; at = h.find("VELMO_API ", at + 1)) {
    const std::size_t paren = h.find('(', at);
    std::size_t begin = h.rfind("velmo_", paren);
    // Searching back from the parenthesis finds the function's name even if the return type also
    // contains "velmo_". A match before `at` belongs to earlier text, so this VELMO_API declares
    // no function and is skipped.
    if (paren == std::string::npos || begin == std::string::npos || begin < at) continue;
    declared.insert(h.substr(begin, paren - begin));
  }
  // A header that can't be opened reads as empty text, which would otherwise leave nothing to
  // compare.
  ASSERT_FALSE(declared.empty());

  // -D lists the dynamic symbols and --defined-only drops those the library merely imports. No
  // prefix is filtered out, so a stray export of any name fails the comparison.
  const std::string command = std::string("nm -D --defined-only ") + library;
  FILE* nm = popen(command.c_str(), "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> exported;
  char line[1024];
  while (std::fgets(line, sizeof line, nm)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) exported.insert(name);
  }
  // popen succeeds as soon as the shell starts, so a missing or failing nm shows only in this exit
  // status.
  ASSERT_EQ(pclose(nm), 0);
  EXPECT_EQ(exported, declared);

  // RTLD_NOW resolves every function reference at load time, so an unresolved one fails here and
  // not at a later call.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  for (const std::string& name : declared) EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
  dlclose(handle);
}

}  // namespace
}  // namespace velmo
