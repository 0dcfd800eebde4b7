// Flush-to-zero and denormals-are-zero for the duration of one block: recursive smoothers and
// filters decaying towards silence would otherwise crawl through subnormal numbers. The caller's
// floating-point mode is restored on exit.
#pragma once

#if defined(__SSE2__) || defined(__x86_64__)
#include <xmmintrin.h>

class DenormalGuard {
 public:
  DenormalGuard() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
  ~DenormalGuard() { _mm_setcsr(saved_); }
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

 private:
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  unsigned saved_;
};
#else
class DenormalGuard {};
#endif
