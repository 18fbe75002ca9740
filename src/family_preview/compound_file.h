// Reading one stream of an OLE compound file (Compound File Binary format). The preview logic
// sees only this interface, not the library that reads the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace velmo::family_preview {

// An open compound file: the file itself (opened read-only through the platform's file access,
// so that a FIFO cannot hang the call and other programs keep their access to the file) and the
// reader's view of its sectors and directory. Closed when the object goes.
class CompoundFile {
 public:
  struct State;
  explicit CompoundFile(std::unique_ptr<State> state);
  CompoundFile(CompoundFile&&) noexcept;
  CompoundFile& operator=(CompoundFile&&) = delete;
  ~CompoundFile();
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// One open stream of a compound file; it must not outlive its file. Closed when the object goes.
class CompoundStream {
 public:
  struct State;
  explicit CompoundStream(std::unique_ptr<State> state);
  CompoundStream(CompoundStream&&) noexcept;
  CompoundStream& operator=(CompoundStream&&) = delete;
  ~CompoundStream();
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// Opens the file named by `path` (UTF-8) and reads its header, allocation tables and directory.
// Nothing when the file cannot be opened, is no regular file, or is no valid compound file.
std::optional<CompoundFile> open_compound_file(std::string_view path);

// Opens the stream at `stream_path`, an absolute path below the root storage ("/Name" or
// "/Storage/Name"); names match exactly. Nothing when there is no such stream.
std::optional<CompoundStream> open_compound_stream(CompoundFile& file,
                                                   std::string_view stream_path);

// The stream's length in bytes, as its directory entry gives it.
std::uint64_t compound_stream_length(CompoundStream& stream);

// Reads up to `count` bytes from the stream's current position into `into`, returning how many
// were read (0 at its end), or nothing on a read error. Interrupted reads of the file are
// retried underneath.
std::optional<std::size_t> read_compound_stream(CompoundStream& stream, unsigned char* into,
                                                std::size_t count);

}  // namespace velmo::family_preview
