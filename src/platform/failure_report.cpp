// Platform specifics of the failure report: the thread id, the stack trace and standard error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/failure.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace velmo {
namespace {

bool backtrace_enabled() noexcept {
  // Read once: the environment of a host process is not expected to change this setting.
  static const bool enabled = [] {
    // Only the exact value "1" turns stacks on; unset or any other text leaves them off.
    const char* value = std::getenv("VELMO_BACKTRACE");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return enabled;
}

unsigned long current_thread_id() noexcept {
#if defined(_WIN32)
  return static_cast<unsigned long>(GetCurrentThreadId());
#else
  return static_cast<unsigned long>(syscall(SYS_gettid));
#endif
}

#if defined(_WIN32)
// One line per frame as the Linux report has them, module(+offset) [address]: the offset is what
// a debugger or addr2line needs, wherever the module was loaded.
void write_frames(const Backtrace& trace) noexcept {
  for (int i = 0; i < trace.count; ++i) {
    const auto address = reinterpret_cast<std::uintptr_t>(trace.frames[i]);
    HMODULE module = nullptr;
    char name[MAX_PATH] = "?";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(trace.frames[i]), &module))
      GetModuleFileNameA(module, name, sizeof name);
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    std::fprintf(stderr, "%s(+0x%llx) [0x%llx]\n", name,
                 static_cast<unsigned long long>(address - base),
                 static_cast<unsigned long long>(address));
  }
}
#endif

}  // namespace

void capture_backtrace(Backtrace& trace) noexcept {
  trace.count = 0;
  if (!backtrace_enabled()) return;
#if defined(_WIN32)
  trace.count = CaptureStackBackTrace(0, Backtrace::kMaxFrames, trace.frames, nullptr);
#else
  trace.count = ::backtrace(trace.frames, Backtrace::kMaxFrames);
#endif
}

void write_failure_report(const char* file, unsigned line, std::string_view message,
                          const Backtrace* trace) noexcept {
  // One fprintf so that reports of concurrent threads do not interleave within a line.
  std::fprintf(stderr, "velmo_core: internal failure on thread %lu at %s:%u: %.*s\n",
               current_thread_id(), file, line, static_cast<int>(message.size()), message.data());
  Backtrace local;
  if (trace == nullptr || trace->count == 0) {
    capture_backtrace(local);
    trace = &local;
  }
#if defined(_WIN32)
  write_frames(*trace);
#else
  if (trace->count > 0) ::backtrace_symbols_fd(trace->frames, trace->count, 2);
#endif
  std::fflush(stderr);
}

InternalFailure::InternalFailure(std::string message, SourceLocation where)
    : message_(std::move(message)), where_(where) {
  // Runs during construction, while the frames that led to the failure are still on the stack.
  capture_backtrace(trace_);
}

void fail(std::string_view message, SourceLocation where) {
  throw InternalFailure(std::string(message), where);
}

// Rethrows to recover the exception's type. The specific handlers must stand before
// `std::exception`, their base, or they would never run. An `InternalFailure` is reported at the
// place it was raised; the others carry no location, so the guard's is given instead.
void report_exception(std::exception_ptr error, SourceLocation guard) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const InternalFailure& failure) {
    write_failure_report(failure.where().file_name(), failure.where().line(), failure.what(),
                         &failure.trace());
  } catch (const std::bad_alloc&) {
    write_failure_report(guard.file_name(), guard.line(), "memory allocation failed", nullptr);
  } catch (const std::exception& other) {
    write_failure_report(guard.file_name(), guard.line(), other.what(), nullptr);
  } catch (...) {
    write_failure_report(guard.file_name(), guard.line(), "unknown exception", nullptr);
  }
}

}  // namespace velmo
