// The compound-file reader on libgsf's GsfInfileMSOle, over an input that reads the platform's
// read-only file by position.
#include <gsf/gsf-infile-impl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-impl.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "family_preview/compound_file.h"
#include "platform/file_access.h"

namespace velmo::family_preview {
namespace {

struct Unref {
  void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref>;

// libgsf's own file input reopens the file by name for every stream it opens, bypassing the
// platform's open; this one shares the caller's descriptor and reads by position, so the
// stream readers libgsf derives from it need no seek of their own.
struct FileInput {
  GsfInput input;
  const platform::ReadOnlyFile* file;
  // The bytes that libgsf asks the input to hold (header, allocation tables, directory) come
  // in 512-byte sectors, mostly in runs and the directory's again for every entry; they are
  // read a window at a time, which also serves later reads that fall inside it.
  guint8* window;
  std::size_t window_capacity;
  gsf_off_t window_offset;
  std::size_t window_size;
};

constexpr std::size_t WINDOW_BYTES = 8 * 1024;

struct FileInputClass {
  GsfInputClass input_class;
};

GType file_input_type();

FileInput* new_file_input(const platform::ReadOnlyFile& file, gsf_off_t size) {
  auto* self = static_cast<FileInput*>(g_object_new(file_input_type(), nullptr));
  self->file = &file;
  gsf_input_set_size(&self->input, size);
  return self;
}

GsfInput* file_input_dup(GsfInput* input, GError**) {
  return &new_file_input(*reinterpret_cast<FileInput*>(input)->file, input->size)->input;
}

const guint8* file_input_read(GsfInput* input, std::size_t count, guint8* into) {
  auto* self = reinterpret_cast<FileInput*>(input);
  const gsf_off_t at = input->cur_offset;
  const bool in_window =
      at >= self->window_offset &&
      static_cast<std::size_t>(at - self->window_offset) <= self->window_size &&
      count <= self->window_size - static_cast<std::size_t>(at - self->window_offset);
  if (in_window) {
    const guint8* held = self->window + (at - self->window_offset);
    return into == nullptr ? held : static_cast<const guint8*>(std::memcpy(into, held, count));
  }
  // Stream data read into the caller's buffer goes there straight from the file.
  if (into != nullptr) {
    const auto n = platform::read_at(*self->file, static_cast<std::uint64_t>(at), into, count);
    return n && *n == count ? into : nullptr;
  }
  const std::size_t span =
      std::max(count, std::min(WINDOW_BYTES, static_cast<std::size_t>(input->size - at)));
  if (self->window_capacity < span) {
    auto* grown = static_cast<guint8*>(g_try_realloc(self->window, span));
    if (grown == nullptr) return nullptr;
    self->window = grown;
    self->window_capacity = span;
  }
  self->window_size = 0;
  const auto n = platform::read_at(*self->file, static_cast<std::uint64_t>(at), self->window, span);
  if (!n || *n < count) return nullptr;
  self->window_offset = at;
  self->window_size = *n;
  return self->window;
}

gboolean file_input_seek(GsfInput*, gsf_off_t, GSeekType) { return FALSE; }

void file_input_finalize(GObject* object) {
  g_free(reinterpret_cast<FileInput*>(object)->window);
  G_OBJECT_CLASS(g_type_class_peek(GSF_INPUT_TYPE))->finalize(object);
}

void file_input_class_init(gpointer klass, gpointer) {
  G_OBJECT_CLASS(klass)->finalize = file_input_finalize;
  auto* input_class = static_cast<GsfInputClass*>(klass);
  input_class->Dup = file_input_dup;
  input_class->Read = file_input_read;
  input_class->Seek = file_input_seek;
}

void drop_message(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// libgsf registers each of its types unguarded on first use, so two threads meeting there for
// the first time could both register one; gsf_init registers them all, and it runs here once,
// under the runtime's guard of a function-local static, before any call goes on.
GType file_input_type() {
  static const GType type = [] {
    gsf_init();
    // The compound-file reader warns on standard error about each malformed file it meets;
    // such a file is an answer of the export (0), never a report.
    g_log_set_handler("libgsf:msole",
                      static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK & ~G_LOG_LEVEL_ERROR),
                      drop_message, nullptr);
    // A name of this copy's own: another copy of the library loaded into the same process
    // registers its input type beside this one.
    char name[48];
    std::snprintf(name, sizeof name, "VelmoFileInput%p",
                  reinterpret_cast<void*>(&file_input_class_init));
    return g_type_register_static_simple(GSF_INPUT_TYPE, name, sizeof(FileInputClass),
                                         file_input_class_init, sizeof(FileInput), nullptr,
                                         static_cast<GTypeFlags>(0));
  }();
  return type;
}

// The child named `name`, looked up through the class itself: the public lookup writes a
// warning for every child it cannot open.
GsfInput* child_by_name(GsfInfile* storage, const char* name) {
  GError* error = nullptr;
  GsfInput* child = reinterpret_cast<GsfInfileClass*>(G_OBJECT_GET_CLASS(storage))
                        ->child_by_name(storage, name, &error);
  if (error != nullptr) g_error_free(error);
  return child;
}

bool is_storage(GsfInput* node) {
  return GSF_IS_INFILE(node) && gsf_infile_num_children(GSF_INFILE(node)) >= 0;
}

}  // namespace

struct CompoundFile::State {
  explicit State(platform::ReadOnlyFile f) : file(std::move(f)) {}
  platform::ReadOnlyFile file;  // first in, last out: the objects below read through it
  Owned<FileInput> input;
  Owned<GsfInfile> root;
};

struct CompoundStream::State {
  Owned<GsfInput> input;
};

CompoundFile::CompoundFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
CompoundFile::CompoundFile(CompoundFile&&) noexcept = default;
CompoundFile::~CompoundFile() = default;
CompoundStream::CompoundStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
CompoundStream::CompoundStream(CompoundStream&&) noexcept = default;
CompoundStream::~CompoundStream() = default;

std::optional<CompoundFile> open_compound_file(std::string_view path) {
  auto file = platform::open_file_read_only(path);
  if (!file) return std::nullopt;
  const auto size = platform::regular_file_size(*file);
  if (!size || *size > static_cast<std::uint64_t>(G_MAXINT64)) return std::nullopt;
  auto state = std::make_unique<CompoundFile::State>(std::move(*file));
  state->input.reset(new_file_input(state->file, static_cast<gsf_off_t>(*size)));
  state->root.reset(gsf_infile_msole_new(&state->input->input, nullptr));
  if (!state->root) return std::nullopt;
  return CompoundFile(std::move(state));
}

std::optional<CompoundStream> open_compound_stream(CompoundFile& file,
                                                   std::string_view stream_path) {
  if (stream_path.empty() || stream_path.front() != '/') return std::nullopt;
  GsfInfile* storage = file.state().root.get();
  Owned<GsfInput> node;
  std::string_view rest = stream_path.substr(1);
  for (;;) {
    const std::size_t slash = rest.find('/');
    const std::string name(rest.substr(0, slash));
    if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
    Owned<GsfInput> child(child_by_name(storage, name.c_str()));
    if (!child) return std::nullopt;
    node = std::move(child);
    if (slash == std::string_view::npos) break;
    if (!is_storage(node.get())) return std::nullopt;
    storage = GSF_INFILE(node.get());
    rest.remove_prefix(slash + 1);
  }
  if (is_storage(node.get())) return std::nullopt;
  auto state = std::make_unique<CompoundStream::State>();
  state->input = std::move(node);
  return CompoundStream(std::move(state));
}

std::uint64_t compound_stream_length(CompoundStream& stream) {
  const gsf_off_t size = gsf_input_size(stream.state().input.get());
  return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

std::optional<std::size_t> read_compound_stream(CompoundStream& stream, unsigned char* into,
                                                std::size_t count) {
  GsfInput* input = stream.state().input.get();
  const gsf_off_t remaining = gsf_input_remaining(input);
  if (remaining <= 0 || count == 0) return 0;
  const std::size_t n = std::min(count, static_cast<std::size_t>(remaining));
  if (gsf_input_read(input, n, into) == nullptr) return std::nullopt;
  return n;
}

}  // namespace velmo::family_preview
