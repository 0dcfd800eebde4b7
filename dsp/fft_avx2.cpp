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
  static constexpr int BlockOrder(int i) { return kAvx2BlockOrder[i]; }
  static constexpr int WindowOrder(int i) { return kAvx2WindowOrder[i]; }
  // Lane l takes lane O::At(l) of a.
  template <class O>
  static V Permute(V a) {
    return __builtin_shufflevector(a, a, O::At(0), O::At(1), O::At(2), O::At(3));
  }
  // Four pairs (re, im) at p into split lanes, lane l from pair O::At(l), and back. Lanes 0 and
  // 2 come from the 128-bit halves of one vector, 1 and 3 from those of another; in the block
  // order (0, 2, 1, 3) each is one load or store, with no move across halves.
  template <class O>
  static void LoadPairs(const double* p, V& re, V& im) {
    const V a = Halves<O::At(0), O::At(2)>(p), b = Halves<O::At(1), O::At(3)>(p);
    re = _mm256_unpacklo_pd(a, b);
    im = _mm256_unpackhi_pd(a, b);
  }
  template <class O>
  static void StorePairs(double* p, V re, V im) {
    const V lo = _mm256_unpacklo_pd(re, im), hi = _mm256_unpackhi_pd(re, im);
    Store(p, Join<HalfFor<O>(0), HalfFor<O>(1)>(lo, hi));
    Store(p + 4, Join<HalfFor<O>(2), HalfFor<O>(3)>(lo, hi));
  }
  // Stores the W x W block whose columns are c[0..W-1], row l at out + BlockOrder(l) * stride
  // (the first stage's lanes are in the block order).
  static void StoreTransposed(double* out, int stride, const V* c) {
    const V t0 = __builtin_shufflevector(c[0], c[1], 0, 4, 2, 6);
    const V t1 = __builtin_shufflevector(c[0], c[1], 1, 5, 3, 7);
    const V t2 = __builtin_shufflevector(c[2], c[3], 0, 4, 2, 6);
    const V t3 = __builtin_shufflevector(c[2], c[3], 1, 5, 3, 7);
    Store(out, __builtin_shufflevector(t0, t2, 0, 1, 4, 5));
    Store(out + 2 * stride, __builtin_shufflevector(t1, t3, 0, 1, 4, 5));
    Store(out + stride, __builtin_shufflevector(t0, t2, 2, 3, 6, 7));
    Store(out + 3 * stride, __builtin_shufflevector(t1, t3, 2, 3, 6, 7));
  }

 private:
  // Pairs kLow and kHigh at p in the low and high half: one load where they are neighbours.
  template <int kLow, int kHigh>
  static V Halves(const double* p) {
    if constexpr (kHigh == kLow + 1) {
      return Load(p + 2 * kLow);
    } else {
      return _mm256_loadu2_m128d(p + 2 * kHigh, p + 2 * kLow);
    }
  }
  // Which half holds the pair for position m, as _mm256_permute2f128_pd(lo, hi) counts them:
  // lo holds lanes 0 and 2, hi lanes 1 and 3.
  template <class O>
  static constexpr int HalfFor(int m) {
    int lane = 0;
    while (O::At(lane) != m) ++lane;
    return (lane & 1) * 2 + (lane >> 1);
  }
  template <int kLow, int kHigh>
  static V Join(V lo, V hi) {
    if constexpr (kLow == 0 && kHigh == 1) {
      return lo;
    } else if constexpr (kLow == 2 && kHigh == 3) {
      return hi;
    } else {
      return _mm256_permute2f128_pd(lo, hi, kLow | kHigh << 4);
    }
  }
};

}  // namespace

namespace fft_avx2 {

void Forward(const FftPlan& plan, double* data) {
  ForwardTransform<Avx2Ops>(plan, data);
}

void ForwardOfEnds(const FftPlan& plan, double* data) {
  ForwardTransform<Avx2Ops, true>(plan, data);
}

void Inverse(const FftPlan& plan, double* data) {
  InverseTransform<Avx2Ops>(plan, data);
}

}  // namespace fft_avx2
