// The one form of vector code in the project: two doubles at a time in a GCC vector (an SSE2
// register on x86, plain code elsewhere), with unaligned loads and stores by memcpy. Only dsp/
// uses it, inside small named kernels; the operations below give exactly the values of their
// scalar forms (IEEE operations lane by lane, and Min and Max with the operand order and the
// NaN and -0 results of std::min and std::max).
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#else
#include <cmath>
#endif

namespace simd {

typedef double v2d __attribute__((vector_size(16)));
typedef long long v2i __attribute__((vector_size(16)));

inline v2d Load(const double* p) {
  v2d v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(double* p, v2d v) {
  std::memcpy(p, &v, sizeof v);
}
inline v2d Splat(double x) {
  return v2d{x, x};
}
// Lanes (a0, b0) and (a1, b1).
inline v2d Low(v2d a, v2d b) {
  return __builtin_shufflevector(a, b, 0, 2);
}
inline v2d High(v2d a, v2d b) {
  return __builtin_shufflevector(a, b, 1, 3);
}
// Lanes swapped.
inline v2d Swap(v2d a) {
  return __builtin_shufflevector(a, a, 1, 0);
}
// std::min(a, b) lane by lane: a, unless b < a.
inline v2d Min(v2d a, v2d b) {
  return b < a ? b : a;
}
// std::max(a, b) lane by lane: a, unless a < b.
inline v2d Max(v2d a, v2d b) {
  return a < b ? b : a;
}
// |x| lane by lane, as std::fabs: the sign bit cleared.
inline v2d Abs(v2d x) {
  return (v2d)((v2i)x & v2i{INT64_MAX, INT64_MAX});
}
// Correctly rounded square roots, as std::sqrt.
inline v2d Sqrt(v2d x) {
#if defined(__SSE2__)
  return (v2d)_mm_sqrt_pd((__m128d)x);
#else
  return v2d{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
}
// All lanes set where x is infinite or NaN (x * 0 is NaN there, +-0 for a finite x).
inline v2i NotFinite(v2d x) {
  const v2d scaled = x * Splat(0.0);
  return scaled != scaled;
}
inline bool Any(v2i mask) {
  return (mask[0] | mask[1]) != 0;
}

}  // namespace simd
