#include "platform/side_stack.h"

#include "platform/failure.h"

#ifdef _WIN32

namespace velmo {

SideStack::SideStack(Body body, void* context) : body_(body), context_(context) {}
SideStack::~SideStack() = default;

void SideStack::resume() {
  started_ = true;
  body_(context_);
  finished_ = true;
}

void SideStack::yield() { fail("no side stack to yield from"); }

}  // namespace velmo

#else

#include <new>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMO_ASAN_FIBERS 1
#endif
#if __has_feature(thread_sanitizer)
#define VELMO_TSAN_FIBERS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELMO_ASAN_FIBERS 1
#endif
#if defined(__SANITIZE_THREAD__)
#define VELMO_TSAN_FIBERS 1
#endif
#ifdef VELMO_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif
#ifdef VELMO_TSAN_FIBERS
#include <sanitizer/tsan_interface.h>
#endif

namespace velmo {

namespace {

// Room for the reader and the handler's number conversion, with a wide margin (the sanitizers
// widen every frame). Pages are only committed as they are touched.
constexpr std::size_t kStackSize = 512 * 1024;

// makecontext passes no pointer portably: the body's stack is found through this while it starts.
thread_local SideStack* starting = nullptr;

// Saves the running side in `from` and continues `to`. AddressSanitizer writes a warning to
// standard error at the first swapcontext it sees, annotated or not, so its builds switch in two
// steps.
void switch_context(ucontext_t& from, const ucontext_t& to) {
#ifdef VELMO_ASAN_FIBERS
  volatile bool back = false;
  getcontext(&from);
  if (!back) {
    back = true;
    setcontext(&to);
  }
#else
  swapcontext(&from, &to);
#endif
}

}  // namespace

SideStack::SideStack(Body body, void* context) : body_(body), context_(context) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  map_size_ = kStackSize + page;
  void* map = mmap(nullptr, map_size_, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (map == MAP_FAILED) throw std::bad_alloc();
  map_ = static_cast<char*>(map);
  // An overflow faults on the guard page instead of writing over other memory.
  if (mprotect(map_, page, PROT_NONE) != 0) {
    munmap(map_, map_size_);
    throw std::bad_alloc();
  }
#ifdef VELMO_TSAN_FIBERS
  own_fiber_ = __tsan_create_fiber(0);
#endif
}

SideStack::~SideStack() {
#ifdef VELMO_TSAN_FIBERS
  __tsan_destroy_fiber(own_fiber_);
#endif
  munmap(map_, map_size_);
}

char* SideStack::bottom() const { return map_ + (map_size_ - kStackSize); }

void SideStack::enter() {
  SideStack* self = starting;
#ifdef VELMO_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(nullptr, &self->caller_bottom_, &self->caller_size_);
#endif
  self->body_(self->context_);
  self->finished_ = true;
#ifdef VELMO_ASAN_FIBERS
  // This stack is left for good: no fake frames of it to keep.
  __sanitizer_start_switch_fiber(nullptr, self->caller_bottom_, self->caller_size_);
#endif
#ifdef VELMO_TSAN_FIBERS
  __tsan_switch_to_fiber(self->caller_fiber_, 0);
#endif
  setcontext(&self->caller_);
}

void SideStack::resume() {
  if (!started_) {
    started_ = true;
    getcontext(&own_);
    own_.uc_stack.ss_sp = bottom();
    own_.uc_stack.ss_size = kStackSize;
    own_.uc_link = nullptr;
    makecontext(&own_, &SideStack::enter, 0);
    starting = this;
  }
  switch_to_body();
}

void SideStack::yield() { switch_to_caller(); }

void SideStack::switch_to_body() {
#ifdef VELMO_TSAN_FIBERS
  caller_fiber_ = __tsan_get_current_fiber();
  __tsan_switch_to_fiber(own_fiber_, 0);
#endif
#ifdef VELMO_ASAN_FIBERS
  void* fake = nullptr;
  __sanitizer_start_switch_fiber(&fake, bottom(), kStackSize);
#endif
  switch_context(caller_, own_);
#ifdef VELMO_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#endif
}

void SideStack::switch_to_caller() {
#ifdef VELMO_TSAN_FIBERS
  __tsan_switch_to_fiber(caller_fiber_, 0);
#endif
#ifdef VELMO_ASAN_FIBERS
  void* fake = nullptr;
  __sanitizer_start_switch_fiber(&fake, caller_bottom_, caller_size_);
#endif
  switch_context(own_, caller_);
#ifdef VELMO_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(fake, &caller_bottom_, &caller_size_);
#endif
}

}  // namespace velmo

#endif
