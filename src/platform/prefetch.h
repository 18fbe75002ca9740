// A hint to start loading memory that will be read soon; it never changes a result.
#pragma once

#if defined(_MSC_VER)
#include <xmmintrin.h>
#endif

namespace velmo {

inline void prefetch(const void* p) {
#if defined(_MSC_VER)
  _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
#else
  __builtin_prefetch(p);
#endif
}

}  // namespace velmo
