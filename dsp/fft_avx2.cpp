// The real FFT's kernels for AVX2: four doubles per vector. This file alone is compiled with
// -mavx2 (and never with FMA); it is called only where the processor and the operating system
// support AVX2 (simd_level.h). It uses no inline function from outside this file but the
// intrinsics, which are always inlined, so that no AVX2 copy of a shared function can be linked
// into the SSE2 code.
#include <immintrin.h>

#include "dsp/fft_stages.h"

namespace {

typedef double V4 __attribute__((vector_size(32)));

struct Avx2Ops : VectorBasics<V4> {
  // The intrinsics keep loads and stores as single instructions (a memcpy of a whole vector may
  // go through the stack when registers are short).
  static V Load(const double* p) { return _mm256_loadu_pd(p); }
  static void Store(double* p, V v) { _mm256_storeu_pd(p, v); }
  static V LoadSplat(const double* p) { return _mm256_broadcast_sd(p); }
  static V Reverse(V a) { return __builtin_shufflevector(a, a, 3, 2, 1, 0); }
  // W pairs (re0, im0) .. (re3, im3) at p into split lanes, and back: the 128-bit halves
  // exchanged first (on loading) or last, so that the pairs move within halves. Reversed, pair l
  // goes to or comes from lane 3 - l, at no extra cost: the halves are taken in the other order.
  template <bool kReversed = false>
  static void LoadPairs(const double* p, V& re, V& im) {
    // Pairs 0 and 2 (3 and 1 reversed) in a, pairs 1 and 3 (2 and 0) in b.
    const __m256d a = kReversed ? _mm256_loadu2_m128d(p + 2, p + 6) : _mm256_loadu2_m128d(p + 4, p);
    const __m256d b = kReversed ? _mm256_loadu2_m128d(p, p + 4) : _mm256_loadu2_m128d(p + 6, p + 2);
    re = _mm256_unpacklo_pd(a, b);
    im = _mm256_unpackhi_pd(a, b);
  }
  template <bool kReversed = false>
  static void StorePairs(double* p, V re, V im) {
    const __m256d lo = _mm256_unpacklo_pd(re, im), hi = _mm256_unpackhi_pd(re, im);
    Store(p,
          kReversed ? _mm256_permute2f128_pd(hi, lo, 0x31) : _mm256_permute2f128_pd(lo, hi, 0x20));
    Store(p + 4,
          kReversed ? _mm256_permute2f128_pd(hi, lo, 0x20) : _mm256_permute2f128_pd(lo, hi, 0x31));
  }
  // Stores the W x W block whose columns are c[0..W-1], row l at out + l * stride.
  static void StoreTransposed(double* out, int stride, const V* c) {
    const V t0 = __builtin_shufflevector(c[0], c[1], 0, 4, 2, 6);
    const V t1 = __builtin_shufflevector(c[0], c[1], 1, 5, 3, 7);
    const V t2 = __builtin_shufflevector(c[2], c[3], 0, 4, 2, 6);
    const V t3 = __builtin_shufflevector(c[2], c[3], 1, 5, 3, 7);
    Store(out, __builtin_shufflevector(t0, t2, 0, 1, 4, 5));
    Store(out + stride, __builtin_shufflevector(t1, t3, 0, 1, 4, 5));
    Store(out + 2 * stride, __builtin_shufflevector(t0, t2, 2, 3, 6, 7));
    Store(out + 3 * stride, __builtin_shufflevector(t1, t3, 2, 3, 6, 7));
  }
};

}  // namespace

namespace fft_avx2 {

void Forward(const FftPlan& plan, double* data) {
  ForwardTransform<Avx2Ops>(plan, data);
}

void Inverse(const FftPlan& plan, double* data) {
  InverseTransform<Avx2Ops>(plan, data);
}

}  // namespace fft_avx2
