// Flushes subnormal numbers to zero on this thread for as long as it lives, and restores the
// previous mode afterwards. Decaying tails then cost what a playing note costs; only values
// below the smallest normal double change.
#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#define VORNBASS_HAS_MXCSR 1
#endif

namespace bass {

class ScopedFlushDenormals {
 public:
#ifdef VORNBASS_HAS_MXCSR
  ScopedFlushDenormals() : saved(_mm_getcsr()) { _mm_setcsr(saved | kFlushToZero | kDenormalsAreZero); }
  ~ScopedFlushDenormals() { _mm_setcsr(saved); }

 private:
  static constexpr unsigned int kFlushToZero = 0x8000;
  static constexpr unsigned int kDenormalsAreZero = 0x0040;
  unsigned int saved;
#else
  ScopedFlushDenormals() {}
#endif
  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;
};

}  // namespace bass
