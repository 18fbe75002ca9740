/*
 * Sends small requests through run_text_export and checks what comes back for null, malformed,
 * early-ending and failing input, along with what reaches stderr. Results are released through the
 * library's own free functions, so allocation and release are tested as a pair. The final test has
 * one form for Windows and one for other platforms. Both forms compare the names found in the
 * built library with the declared ones, then load the library and look each name up.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "declared_exports.h"
#include "portable_regex.h"
#include "text_export/frame.h"
#include "text_export/json_value.h"
#include "velmo_core.h"

namespace velmo {
namespace {

using testing::HasSubstr;

// Parses the text into a generic value and writes it straight back, so the result shows the
// writer's spelling: 1 comes back as 1.0. The caller owns the returned text and must pass it to a
// release function; null means the request failed.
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
  // Each release function consumes its block, so every round needs a fresh result.
  for (void (*release)(char*) :
       {velmo_floor_free, velmo_wall_finish_free, velmo_changes_free, velmo_element_workbook_free}) {
    char* text = echo_export(" [1, {\"a\" : \"b\"}] ");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "[1.0,{\"a\":\"b\"}]");
    release(text);  // the sanitizer build reports a mismatched or leaked block
  }
  EXPECT_EQ(reinterpret_cast<void*>(&velmo_wall_finish_free), reinterpret_cast<void*>(&velmo_floor_free));
}

TEST(TextExportFrame, NothingPastTheFirstNulIsRead) {
  // The request ends at its NUL; what follows would make it invalid.
  const char text[] = "[1]\0garbage";
  char* result = echo_export(text);
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result, "[1.0]");
  velmo_floor_free(result);
}

// Each case raises inside the callback after begin_array has already written to the buffer, so a
// null result also shows that partial output is dropped.
TEST(TextExportFrame, InternalFailuresAreReportedAndGiveNull) {
  struct Case {
    const char* name;
    void (*raise)();
    const char* report;
  };
  // The huge allocation asks for 2^60 doubles, which is 2^63 bytes and beyond the vector's
  // max_size. The constructor therefore throws a length error that mentions "vector" instead of
  // std::bad_alloc.
  const Case cases[] = {
      {"violated check", [] { check(false, "a violated invariant"); }, "a violated invariant"},
      {"index out of range", [] { std::vector<int> v; (void)at(v, 3); }, "index out of range"},
      {"failed allocation", [] { throw std::bad_alloc(); }, "memory allocation failed"},
      {"huge allocation", [] { std::vector<double> v(std::size_t{1} << 60); }, "vector"},
      {"other exception", [] { throw std::runtime_error("from a library"); }, "from a library"},
  };
  for (const Case& c : cases) {
    // GoogleTest allows one stderr capture at a time, so each round must fetch its text before the
    // next one starts.
    testing::internal::CaptureStderr();
    char* result = run_text_export("[]", [&](const char*, json::Writer& w) {
      w.begin_array();
      c.raise();
    });
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, nullptr) << c.name;
    EXPECT_THAT(report, HasSubstr(c.report)) << c.name;
    EXPECT_THAT(report, HasSubstr("thread")) << c.name;
    EXPECT_THAT(report, testing::AnyOf(testing::ContainsRegex("\\.cpp:" VELMO_RE_DIGITS),
                                       testing::ContainsRegex("\\.h:" VELMO_RE_DIGITS)))
        << c.name;
    // Exactly one newline means that a failure gives a single line, whatever the message.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << c.name;
  }
}

// Refused input is an ordinary outcome: null is returned and stderr stays empty, unlike the
// internal failures above.
TEST(TextExportFrame, ReadErrorsWriteNothing) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(echo_export("[1,"), nullptr);
  EXPECT_EQ(echo_export("\xEF\xBB\xBF[]"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(TextExportFrame, WrittenNulGivesNull) {
  char* result = run_text_export("[]", [](const char*, json::Writer& w) {
    // The NUL goes straight into the buffer, past the writer's string escaping. The explicit
    // length 1 matters, as a view made from the bare literal would be empty.
    w.buffer().append(std::string_view("\0", 1));
  });
  EXPECT_EQ(result, nullptr);
}

#if defined(_WIN32)
// The DLL's export table holds exactly the names the public header declares, none by ordinal
// only, and the four release names lead to one function.
TEST(SharedLibrary, ExportsExactlyTheDeclaredNames) {
  const std::set<std::string> declared = test::declared_exports();
  ASSERT_FALSE(declared.empty());

  const HMODULE module = LoadLibraryA(VELMO_LIBRARY_PATH);
  ASSERT_NE(module, nullptr) << GetLastError();
  // A module handle is the address where the image is mapped, so the relative addresses in its
  // headers become pointers by adding base.
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  ASSERT_GT(directory.Size, 0u);
  const auto* table = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
  const auto* names = reinterpret_cast<const DWORD*>(base + table->AddressOfNames);
  std::set<std::string> exported;
  for (DWORD i = 0; i < table->NumberOfNames; ++i)
    exported.insert(reinterpret_cast<const char*>(base + names[i]));
  EXPECT_EQ(exported, declared);
  // An entry exported by ordinal alone would make the function count exceed the name count.
  EXPECT_EQ(table->NumberOfFunctions, table->NumberOfNames);

  for (const std::string& name : declared) EXPECT_NE(GetProcAddress(module, name.c_str()), nullptr) << name;
  const FARPROC release = GetProcAddress(module, "velmo_floor_free");
  for (const char* name : {"velmo_wall_finish_free", "velmo_changes_free", "velmo_element_workbook_free"})
    EXPECT_EQ(GetProcAddress(module, name), release) << name;
  FreeLibrary(module);
}
#else
// The shared library exports exactly the names its public header declares, each in the export
// map's version node.
TEST(SharedLibrary, ExportsExactlyTheDeclaredNames) {
  const char* library = VELMO_LIBRARY_PATH;
  const std::set<std::string> declared = test::declared_exports();
  // With an empty set the lookup loop below would pass without checking a single name.
  ASSERT_FALSE(declared.empty());

  const std::string command = std::string("nm -D --defined-only ") + library;
  FILE* nm = popen(command.c_str(), "r");
  ASSERT_NE(nm, nullptr);
  const std::string node = "VELMO_CORE_0";
  std::set<std::string> exported;
  bool has_node = false;
  char line[1024];
  while (std::fgets(line, sizeof line, nm)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (!(fields >> address >> type >> name)) continue;
    // nm lists the version node as a symbol of its own. It is noted here and kept out of the set
    // compared with the declared names.
    if (name == node) {
      has_node = true;
      continue;
    }
    // The version suffix must end the name: velmo_floor_free@@VELMO_CORE_0 has the suffix at 16,
    // and 16 + 2 + 12 is its full length of 30.
    const std::size_t at = name.find("@@" + node);
    EXPECT_EQ(at + 2 + node.size(), name.size()) << name;
    exported.insert(name.substr(0, at));
  }
  // A non-zero status means nm itself failed, so the collected names could not be relied on.
  ASSERT_EQ(pclose(nm), 0);
  EXPECT_TRUE(has_node);
  EXPECT_EQ(exported, declared);

  // RTLD_NOW resolves undefined functions during loading, so a missing dependency fails here and
  // not at a later call.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  for (const std::string& name : declared) EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
  dlclose(handle);
}

#endif

}  // namespace
}  // namespace velmo
