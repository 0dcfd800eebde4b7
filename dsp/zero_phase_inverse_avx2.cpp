// The folding pass of the zero-phase inverse for AVX2: four doubles per vector. This file alone is
// compiled with -mavx2 (and never with FMA); it is called only where the processor and the
// operating system support AVX2 (simd_level.h).
#include "dsp/zero_phase_body.h"

namespace {

struct Avx2Ops {
  typedef double V __attribute__((vector_size(32)));
  typedef long long I __attribute__((vector_size(32)));
  static V Reverse(V a) { return __builtin_shufflevector(a, a, 3, 2, 1, 0); }
};

}  // namespace

namespace zero_phase_avx2 {

double Fold(const double* X, const double* weights, const double* cosine, const double* sine, int N,
            double* y) {
  return ZeroPhaseFor<Avx2Ops>::Fold(X, weights, cosine, sine, N, y);
}

}  // namespace zero_phase_avx2
