// The preview export on a 2 MiB preview in a 3 MiB compound file and on a 40 KiB preview (the
// usual size) in a file of little more, beside the bare cost of reading the same file whole
// with read() into a buffer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "family_preview/preview_files.h"
#include "velmo_core.h"

namespace {

using namespace velmo::family_preview::testing;

// Writes two compound files with a preview of known place and length, then times the preview
// export and a plain read of the same file. A Sample keeps the path with the offset and length the
// export must report, so a wrong answer skips the benchmark instead of being timed. Argument 0
// selects the usual sample and 1 the large one, in both benchmarks, so their results pair up by
// argument.
struct Sample {
  std::string path;
  std::size_t header;
  std::size_t png_length;
};

Sample write_sample(const char* name, std::size_t other_bytes, std::size_t preview_bytes) {
  const std::size_t header = 64;
  const Bytes small = make_png({.width = 512, .height = 384});
  // The plain image is built first because its size decides how much filler is needed. The
  // subtraction is unsigned: preview_bytes must exceed the header, the plain image and the 12
  // bytes together, or the filler length wraps to a huge value.
  const Bytes png = make_png(
      {.width = 512, .height = 384, .filler_bytes = preview_bytes - header - small.size() - 12});
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  write_compound_file(path, {{"Model", Bytes(other_bytes, 0x5A)},
                             {"RevitPreview4.0", preview_stream(header, png)},
                             {"Metadata", Bytes(2000, 0x33)}});
  return {path, header, png.size()};
}

const Sample& large_sample() {
  // The static local writes the file on first use only; later runs and the other benchmark reuse
  // it.
  static const Sample s =
      write_sample("velmo-bench-preview-large.cfb", 1024 * 1024, 2 * 1024 * 1024);
  return s;
}

const Sample& usual_sample() {
  static const Sample s = write_sample("velmo-bench-preview-usual.cfb", 6000, 40 * 1024);
  return s;
}

const Sample& sample_for(const benchmark::State& state) {
  return state.range(0) == 0 ? usual_sample() : large_sample();
}

void BM_FamilyPreview(benchmark::State& state) {
  const Sample& s = sample_for(state);
  Bytes buffer(2 * 1024 * 1024);
  std::size_t offset = 0;
  const auto call = [&] {
    return velmo_family_preview(s.path.data(), static_cast<std::ptrdiff_t>(s.path.size()),
                                buffer.data(), static_cast<std::ptrdiff_t>(buffer.size()), &offset);
  };
  // The left operand runs the call that sets offset, so the comparison on the right sees the new
  // value. After SkipWithError the timing loop below runs no iterations, so no return is needed.
  if (call() != s.png_length || offset != s.header) state.SkipWithError("wrong preview");
  for (auto _ : state) benchmark::DoNotOptimize(call());
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(s.path));
}
BENCHMARK(BM_FamilyPreview)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The floor: the same file opened, read whole with read() and closed.
void BM_PlainReadOfTheFile(benchmark::State& state) {
  const Sample& s = sample_for(state);
  const std::size_t size = std::filesystem::file_size(s.path);
  Bytes buffer(size);
  const auto read_whole = [&] {
#if defined(_WIN32)
    // Without O_BINARY, text mode would translate line endings and the byte count could differ
    // from the file size.
    const int fd = ::open(s.path.c_str(), O_RDONLY | O_BINARY);
#else
    const int fd = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    std::size_t done = 0;
    // One read() may deliver fewer bytes than asked, so reading continues at done until the file
    // is complete; end of file, an error or a failed open ends the loop early.
    for (ssize_t n;
         fd >= 0 && done < size && (n = ::read(fd, buffer.data() + done, size - done)) > 0;)
      done += static_cast<std::size_t>(n);
    if (fd >= 0) ::close(fd);
    return done;
  };
  // A failed open also lands here, since read_whole then returns 0.
  if (read_whole() != size) state.SkipWithError("short read");
  for (auto _ : state) benchmark::DoNotOptimize(read_whole());
  state.counters["file_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PlainReadOfTheFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
