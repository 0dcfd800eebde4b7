// The vector kernels for SSE2, and the choice of AVX2 where it is active (the same values).
#include "dsp/vector_ops.h"

#include "dsp/simd.h"
#include "dsp/simd_level.h"
#include "dsp/vector_ops_body.h"

namespace {

// A two-lane vector is one 128-bit half, so Low and High already give values in order; with four
// lanes Order has to swap the middle two.
struct Sse2Ops {
  typedef simd::v2d V;
  typedef simd::v2i I;
  static V Low(V a, V b) { return simd::Low(a, b); }
  static V High(V a, V b) { return simd::High(a, b); }
  static V Order(V a) { return a; }
};
typedef VectorOpsFor<Sse2Ops> Sse2;

// Decided while the library loads, like the level itself.
const bool kAvx2 = ActiveSimdLevel() == SimdLevel::kAvx2;

}  // namespace

// At L = 8 the SSE2 loop takes bins 1 and 2 and the scalar tail bin 3; L below 2 leaves dst
// untouched.
void MultiplyPack(const double* a, const double* b, double* dst, int L) {
  if (kAvx2) {
    vector_ops_avx2::MultiplyPack(a, b, dst, L);
  } else {
    Sse2::MultiplyPack(a, b, dst, L);
  }
}

// A NaN in x leaves the peak as it was, since comparing with it is false.
double WindowAndPeak(const double* x, const double* window, double* y, int count) {
  return kAvx2 ? vector_ops_avx2::WindowAndPeak(x, window, y, count)
               : Sse2::WindowAndPeak(x, window, y, count);
}

void PackPower(const double* spectrum, double* power, int L) {
  if (kAvx2) {
    vector_ops_avx2::PackPower(spectrum, power, L);
  } else {
    Sse2::PackPower(spectrum, power, L);
  }
}

// An infinite or NaN x[i] is stored as +0, so it does not set negativeZero.
double ScaleWindowAndPeak(const double* x, double scale, double limit, const double* window,
                          int count, double* y, double* w, bool& negativeZero) {
  return kAvx2 ? vector_ops_avx2::ScaleWindowAndPeak(x, scale, limit, window, count, y, w,
                                                     negativeZero)
               : Sse2::ScaleWindowAndPeak(x, scale, limit, window, count, y, w, negativeZero);
}

void RealPack(const double* G, const double* weights, int L, double* pack) {
  if (kAvx2) {
    vector_ops_avx2::RealPack(G, weights, L, pack);
  } else {
    Sse2::RealPack(G, weights, L, pack);
  }
}

// tail is kept unscaled for the next call, so frames must come in order and a new scale applies to
// both halves of the sum.
void OverlapAdd(const double* y, const double* window, double scale, int N, double* tail,
                double* out) {
  if (kAvx2) {
    vector_ops_avx2::OverlapAdd(y, window, scale, N, tail, out);
  } else {
    Sse2::OverlapAdd(y, window, scale, N, tail, out);
  }
}
