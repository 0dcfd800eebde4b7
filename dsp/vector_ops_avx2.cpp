// The vector kernels of vector_ops.h for AVX2: four doubles per vector. This file alone is
// compiled with -mavx2 (and never with FMA); it is called only where the processor and the
// operating system support AVX2 (simd_level.h). It uses only vector_ops_body.h, whose code is
// instantiated here for this file alone.
#include "dsp/vector_ops_body.h"

namespace {

struct Avx2Ops {
  typedef double V __attribute__((vector_size(32)));
  typedef long long I __attribute__((vector_size(32)));
  static V Low(V a, V b) { return __builtin_shufflevector(a, b, 0, 4, 2, 6); }
  static V High(V a, V b) { return __builtin_shufflevector(a, b, 1, 5, 3, 7); }
  static V Order(V a) { return __builtin_shufflevector(a, a, 0, 2, 1, 3); }
};
typedef VectorOpsFor<Avx2Ops> Avx2;

}  // namespace

namespace vector_ops_avx2 {

void MultiplyPack(const double* a, const double* b, double* dst, int L) {
  Avx2::MultiplyPack(a, b, dst, L);
}

double WindowAndPeak(const double* x, const double* window, double* y, int count) {
  return Avx2::WindowAndPeak(x, window, y, count);
}

void PackPower(const double* spectrum, double* power, int L) {
  Avx2::PackPower(spectrum, power, L);
}

double ScaleWindowAndPeak(const double* x, double scale, double limit, const double* window,
                          int count, double* y, double* w, bool& negativeZero) {
  return Avx2::ScaleWindowAndPeak(x, scale, limit, window, count, y, w, negativeZero);
}

void RealPack(const double* G, const double* weights, int L, double* pack) {
  Avx2::RealPack(G, weights, L, pack);
}

void OverlapAdd(const double* y, const double* window, double scale, int N, double* tail,
                double* out) {
  Avx2::OverlapAdd(y, window, scale, N, tail, out);
}

}  // namespace vector_ops_avx2
