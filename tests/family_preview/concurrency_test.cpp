/*
 * Runs the preview reader under two conditions a host can create: parallel calls from many
 * threads, and repeated loading and unloading of its shared library. The first test goes through
 * call_preview and compares complete answers, buffer included. The second finds
 * velmo_family_preview by name, through helpers that hide the platform's loader calls.
 */
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <atomic>
#include <thread>
#include <vector>

#include "family_preview/family_preview.h"
#include "family_preview/preview_files.h"
#include "temp_dir.h"

namespace velmo::family_preview {
namespace {

using namespace testing;

// Sixteen threads at once on sixteen files, the compound-file reader's first use among them:
// every answer matches the one-thread answer computed afterwards.
TEST(FamilyPreviewConcurrency, SixteenThreadsOnDifferentFilesAnswerAsOne) {
  constexpr int THREADS = 16, ROUNDS = 40;
  velmo::test::TempDir dir;
  std::vector<std::filesystem::path> paths;
  for (int t = 0; t < THREADS; ++t) {
    // Pixel size, header and trailer differ from file to file, so an answer mixed up between
    // threads would show. Odd t adds filler, up to 16500 bytes at t = 15, which still fits the 32
    // KiB buffer; t = 4, 9 and 14 get an IEND length of 1, which the reader refuses.
    const PngLayout png{.width = 8u + t,
                      .height = 4u + t,
                      .filler_bytes = t % 2 ? 9000u + 500u * t : 0,
                      .iend_length = t % 5 == 4 ? 1u : 0u};
    paths.push_back(dir / ("family" + std::to_string(t) + ".cfb"));
    write_file(paths.back(),
               write_own_compound_file({.stream = preview_stream(t * 3, make_png(png), t)}));
  }

  // Sized before the threads start, so that thread t appends to seen[t] alone and no lock is
  // needed.
  std::vector<std::vector<PreviewCall>> seen(THREADS);
  std::atomic<int> waiting{THREADS};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([&, t] {
      // Counts this thread in, then spins until the count reaches 0, so the calls begin together
      // and overlap.
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      for (int r = 0; r < ROUNDS; ++r) seen[t].push_back(call_preview(paths[t], 32 * 1024));
    });
  for (std::thread& thread : threads) thread.join();

  for (int t = 0; t < THREADS; ++t) {
    SCOPED_TRACE(t);
    const PreviewCall alone = call_preview(paths[t], 32 * 1024);
    // Ties the reference answer to the layout: without it, threads that all failed would match a
    // lone call that failed too.
    EXPECT_EQ(alone.result == 0, t % 5 == 4);
    for (const PreviewCall& call : seen[t]) {
      EXPECT_EQ(call.result, alone.result);
      EXPECT_EQ(call.offset, alone.offset);
      EXPECT_EQ(call.buffer, alone.buffer);
    }
  }
}

#if defined(_WIN32)
void* load_library() { return LoadLibraryA(VELMO_LIBRARY_PATH); }
void* find_export(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void unload_library(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }
#else
void* load_library() { return dlopen(VELMO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL); }
void* find_export(void* library, const char* name) { return dlsym(library, name); }
void unload_library(void* library) { dlclose(library); }
#endif

// A host may unload the library and load it again; the reader keeps nothing across calls that
// an unloaded copy could leave behind.
TEST(FamilyPreviewConcurrency, LoadingTheLibraryAgainKeepsTheReaderWorking) {
  velmo::test::TempDir dir;
  const Bytes stream = preview_stream(5, make_png());
  write_file(dir / "family.cfb", write_own_compound_file({.stream = stream}));
  const std::string path = (dir / "family.cfb").string();
  for (int load = 0; load < 3; ++load) {
    void* library = load_library();
    ASSERT_NE(library, nullptr);
    using Preview =
        std::size_t (*)(const char*, std::ptrdiff_t, unsigned char*, std::ptrdiff_t, std::size_t*);
    // Looked up again after each load, since an address from before the unload may no longer be
    // mapped.
    auto preview = reinterpret_cast<Preview>(find_export(library, "velmo_family_preview"));
    ASSERT_NE(preview, nullptr);
    Bytes buffer(4096);
    std::size_t offset = 0;
    EXPECT_EQ(preview(path.data(), static_cast<std::ptrdiff_t>(path.size()), buffer.data(), 4096,
                      &offset),
              stream.size() - 5);
    EXPECT_EQ(offset, 5u);
    unload_library(library);
  }
}

}  // namespace
}  // namespace velmo::family_preview
