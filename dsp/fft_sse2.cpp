// The real FFT's kernels for SSE2: two doubles per vector.
#include "dsp/fft_stages.h"

namespace {

typedef double V2 __attribute__((vector_size(16)));

struct Sse2Ops : VectorBasics<V2> {
  static V LoadSplat(const double* p) { return Load(p); }
  static V Reverse(V a) { return __builtin_shufflevector(a, a, 1, 0); }
  // W pairs (re0, im0), (re1, im1) at p into split lanes, and back. Reversed, pair l goes to or
  // comes from lane 1 - l, at no extra cost.
  template <bool kReversed = false>
  static void LoadPairs(const double* p, V& re, V& im) {
    const V v0 = Load(p + (kReversed ? 2 : 0)), v1 = Load(p + (kReversed ? 0 : 2));
    re = __builtin_shufflevector(v0, v1, 0, 2);
    im = __builtin_shufflevector(v0, v1, 1, 3);
  }
  template <bool kReversed = false>
  static void StorePairs(double* p, V re, V im) {
    Store(p + (kReversed ? 2 : 0), __builtin_shufflevector(re, im, 0, 2));
    Store(p + (kReversed ? 0 : 2), __builtin_shufflevector(re, im, 1, 3));
  }
  // Stores the W x W block whose columns are c[0..W-1], row l at out + l * stride.
  static void StoreTransposed(double* out, int stride, const V* c) {
    Store(out, __builtin_shufflevector(c[0], c[1], 0, 2));
    Store(out + stride, __builtin_shufflevector(c[0], c[1], 1, 3));
  }
};

}  // namespace

namespace fft_sse2 {

void Forward(const FftPlan& plan, double* data) {
  ForwardTransform<Sse2Ops>(plan, data);
}

void Inverse(const FftPlan& plan, double* data) {
  InverseTransform<Sse2Ops>(plan, data);
}

}  // namespace fft_sse2
