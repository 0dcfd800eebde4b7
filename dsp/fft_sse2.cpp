// The real FFT's kernels for SSE2: two doubles per vector.
#include "dsp/fft_stages.h"

namespace {

typedef double V2 __attribute__((vector_size(16)));

struct Sse2Ops : VectorBasics<V2> {
  static V LoadSplat(const double* p) { return Load(p); }
  // Values in memory in their own order.
  static constexpr int BlockOrder(int i) { return i; }
  static constexpr int WindowOrder(int i) { return i; }
  // Lane l takes lane O::At(l) of a.
  template <class O>
  static V Permute(V a) {
    return __builtin_shufflevector(a, a, O::At(0), O::At(1));
  }
  // Two pairs (re, im) at p into split lanes, lane l from pair O::At(l), and back.
  template <class O>
  static void LoadPairs(const double* p, V& re, V& im) {
    const V v0 = Load(p + 2 * O::At(0)), v1 = Load(p + 2 * O::At(1));
    re = __builtin_shufflevector(v0, v1, 0, 2);
    im = __builtin_shufflevector(v0, v1, 1, 3);
  }
  template <class O>
  static void StorePairs(double* p, V re, V im) {
    Store(p + 2 * O::At(0), __builtin_shufflevector(re, im, 0, 2));
    Store(p + 2 * O::At(1), __builtin_shufflevector(re, im, 1, 3));
  }
  // Stores the W x W block whose columns are c[0..W-1], row l at out + BlockOrder(l) * stride.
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

void ForwardOfEnds(const FftPlan& plan, double* data) {
  ForwardTransform<Sse2Ops, true>(plan, data);
}

void Inverse(const FftPlan& plan, double* data) {
  InverseTransform<Sse2Ops>(plan, data);
}

}  // namespace fft_sse2
