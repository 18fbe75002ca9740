// A function run on a stack of its own, in turns with its caller: a reader that pushes its
// results through callbacks can then be pulled from. Windows builds have no such stack: there the
// body runs to its end at the first resume.
#pragma once

#include <cstddef>

#ifndef _WIN32
#include <ucontext.h>
#endif

namespace velmo {

class SideStack {
 public:
  using Body = void (*)(void* context);

#ifdef _WIN32
  static constexpr bool kCanYield = false;
#else
  static constexpr bool kCanYield = true;
#endif

  // Maps the stack, with a guard page below it (std::bad_alloc when that fails). `body` must
  // not throw.
  SideStack(Body body, void* context);
  // The body must have returned, or never have started.
  ~SideStack();
  SideStack(const SideStack&) = delete;
  SideStack& operator=(const SideStack&) = delete;

  // Runs the body until it yields or returns.
  void resume();
  // From the body: back to where resume() was called. Only where kCanYield.
  void yield();

  bool started() const { return started_; }
  bool finished() const { return finished_; }

 private:
  Body body_;
  void* context_;
  bool started_ = false;
  bool finished_ = false;
#ifndef _WIN32
  static void enter();
  char* bottom() const;
  void switch_to_body();
  void switch_to_caller();

  char* map_ = nullptr;
  std::size_t map_size_ = 0;
  ucontext_t caller_{};
  ucontext_t own_{};
  // The caller's stack and the sanitizers' own records of each side, where a sanitizer runs.
  const void* caller_bottom_ = nullptr;
  std::size_t caller_size_ = 0;
  void* caller_fiber_ = nullptr;
  void* own_fiber_ = nullptr;
#endif
};

}  // namespace velmo
