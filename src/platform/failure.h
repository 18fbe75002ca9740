// Internal failures and the guard that keeps them (and every other exception) inside the library.
#pragma once

#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <string_view>

namespace velmo {

// Where a failure was raised. SourceLocation is not available with every compiler this
// library is built with (clang 14 over libstdc++ 12, the fuzzing build), so use the builtins.
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE()) noexcept {
    return SourceLocation(file, line);
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }

 private:
  constexpr SourceLocation(const char* file, unsigned line) : file_(file), line_(line) {}
  const char* file_;
  unsigned line_;
};

struct Backtrace {
  static constexpr int kMaxFrames = 64;
  void* frames[kMaxFrames];
  int count = 0;
};

// Fills `trace` with the caller's stack when VELMO_BACKTRACE=1, else leaves it empty.
void capture_backtrace(Backtrace& trace) noexcept;

// The one diagnostic the library ever writes: a line on standard error with the thread, the
// source location and the message, followed by the stack when one was captured.
void write_failure_report(const char* file, unsigned line, std::string_view message,
                          const Backtrace* trace) noexcept;

// A violated invariant: an assertion, an index out of range, an absent value, a comparison that
// met a NaN. The stack is taken where it is raised, since the report is written after unwinding.
class InternalFailure : public std::exception {
 public:
  InternalFailure(std::string message, SourceLocation where);
  const char* what() const noexcept override { return message_.c_str(); }
  const SourceLocation& where() const noexcept { return where_; }
  const Backtrace& trace() const noexcept { return trace_; }

 private:
  std::string message_;
  SourceLocation where_;
  Backtrace trace_;
};

[[noreturn]] void fail(std::string_view message,
                       SourceLocation where = SourceLocation::current());

inline void check(bool condition, std::string_view message,
                  SourceLocation where = SourceLocation::current()) {
  if (!condition) [[unlikely]] fail(message, where);
}

// Bounds-checked element access for the places where an index comes from computed data.
template <class Container>
decltype(auto) at(Container& c, std::size_t i,
                  SourceLocation where = SourceLocation::current()) {
  if (i >= c.size()) [[unlikely]] fail("index out of range", where);
  return c[i];
}

void report_exception(std::exception_ptr error, SourceLocation guard) noexcept;

// Runs `body` and returns its result; any exception is reported once and turns into
// `failure_result`. A failed allocation is handled like any other internal failure: ending the
// host process would lose its user's unsaved work.
template <class Result, class Body>
Result run_guarded(Result failure_result, Body&& body,
                   SourceLocation guard = SourceLocation::current()) noexcept {
  try {
    return body();
  } catch (...) {
    report_exception(std::current_exception(), guard);
  }
  return failure_result;
}

}  // namespace velmo
