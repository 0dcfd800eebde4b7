// The per-bin kernels for SSE2, and the choice of AVX2 where it is active (the same values).
#include "dsp/bin_kernels.h"

#include "dsp/bin_kernels_body.h"
#include "dsp/simd.h"
#include "dsp/simd_level.h"

namespace {

// Supplies BinKernelsFor with its vector type and the few operations that depend on the width,
// here two lanes. The kernels' results must not depend on which set is used, so a change here
// needs its counterpart in Avx2Ops.
struct Sse2Ops {
  typedef simd::v2d V;
  typedef simd::v2i I;
  static V Sqrt(V x) { return simd::Sqrt(x); }
  static V Low(V a, V b) { return simd::Low(a, b); }
  static V High(V a, V b) { return simd::High(a, b); }
  // Two lanes need no rearranging after Low and High; the four of AVX2 do.
  static V Order(V a) { return a; }
  // Reads only the sign bit of each lane, so m must be a comparison mask: lanes (0, -1) give 2,
  // hence true.
  static bool Any(I m) { return _mm_movemask_pd((__m128d)m) != 0; }
};
typedef BinKernelsFor<Sse2Ops> Sse2;

// Decided while the library loads, like the level itself.
const bool kAvx2 = ActiveSimdLevel() == SimdLevel::kAvx2;

}  // namespace

// Floating-point addition depends on its order, so the four partial sums keep both widths equal to
// the last bit. With K = 10, bins 0 to 7 go through them and bins 8 and 9 follow singly.
void SmoothingParameters(const double* Pbar, const double* lambda, const double* smoothedP, int K,
                         double* alpha, double* P, double& sumP, double& sumPbar) {
  if (kAvx2) {
    bin_kernels_avx2::SmoothingParameters(Pbar, lambda, smoothedP, K, alpha, P, sumP, sumPbar);
  } else {
    Sse2::SmoothingParameters(Pbar, lambda, smoothedP, K, alpha, P, sumP, sumPbar);
  }
}

// Overwrites both alpha and Pbar, so it has to follow SmoothingParameters, which needs the
// previous Pbar, and a second call would scale alpha twice. With scale 0.5, floor 0.3, alpha 0.8,
// Pbar 2 and P 4, alpha becomes 0.4 and Pbar 0.4 * 2 + 0.6 * 4 = 3.2.
void RecursiveSmoothing(double scale, double floor, int K, double* alpha, const double* P,
                        double* Pbar) {
  if (kAvx2) {
    bin_kernels_avx2::RecursiveSmoothing(scale, floor, K, alpha, P, Pbar);
  } else {
    Sse2::RecursiveSmoothing(scale, floor, K, alpha, P, Pbar);
  }
}

void ChannelSnrs(const double* Pbar, const double* lambda, const double* S, double a, double floor,
                 int K, double* gamma, double* xi, double* gainRoot, bool startSums, double* sumXi,
                 double* sumRoot) {
  if (kAvx2) {
    bin_kernels_avx2::ChannelSnrs(Pbar, lambda, S, a, floor, K, gamma, xi, gainRoot, startSums,
                                  sumXi, sumRoot);
  } else {
    Sse2::ChannelSnrs(Pbar, lambda, S, a, floor, K, gamma, xi, gainRoot, startSums, sumXi, sumRoot);
  }
}

// With more than two channels the radicand can go negative, and the clamp keeps the root from
// giving NaN: C = 4, Sr = 1 and Sxi = 1 give 1 - 4 = -3, taken as 0, so A = 1 / 4.
void RayleighAmplitudes(const double* sumRoot, const double* sumXi, double C, int K, double* A) {
  if (kAvx2) {
    bin_kernels_avx2::RayleighAmplitudes(sumRoot, sumXi, C, K, A);
  } else {
    Sse2::RayleighAmplitudes(sumRoot, sumXi, C, K, A);
  }
}

bool SuperGaussianAmplitudes(const double* sumRoot, const double* sumXi, double halfMu,
                             double twoNuMinusC, int K, double* A) {
  return kAvx2
             ? bin_kernels_avx2::SuperGaussianAmplitudes(sumRoot, sumXi, halfMu, twoNuMinusC, K, A)
             : Sse2::SuperGaussianAmplitudes(sumRoot, sumXi, halfMu, twoNuMinusC, K, A);
}

// A product equal to the limit does not count as limited: gainRoot 0.5 and A 3 with limit 1 give G
// = 1 and true, while A 2 gives the same G and false.
bool ChannelGains(const double* gainRoot, const double* A, double limit, int K, double* G) {
  return kAvx2 ? bin_kernels_avx2::ChannelGains(gainRoot, A, limit, K, G)
               : Sse2::ChannelGains(gainRoot, A, limit, K, G);
}

void RecursiveAverage(const double* x, const double* window, double rho, int count, double* state,
                      double* copy) {
  if (kAvx2) {
    bin_kernels_avx2::RecursiveAverage(x, window, rho, count, state, copy);
  } else {
    Sse2::RecursiveAverage(x, window, rho, count, state, copy);
  }
}

void SmoothPackPower(const double* Y, double rho, int L, double* S) {
  if (kAvx2) {
    bin_kernels_avx2::SmoothPackPower(Y, rho, L, S);
  } else {
    Sse2::SmoothPackPower(Y, rho, L, S);
  }
}

void ScaleAndOffset(const double* x, double scale, double offset, int K, double* y) {
  if (kAvx2) {
    bin_kernels_avx2::ScaleAndOffset(x, scale, offset, K, y);
  } else {
    Sse2::ScaleAndOffset(x, scale, offset, K, y);
  }
}

// With first = 5 and rows 7, 3, 4 in some bin, the stored minima are 5, 3, 3. The argument order
// of std::min matters for NaN: one in a row is passed over, one in first stays.
void FoldMinima(const double* first, const double* const* rows, int count, int K,
                double* const* minima) {
  if (kAvx2) {
    bin_kernels_avx2::FoldMinima(first, rows, count, K, minima);
  } else {
    Sse2::FoldMinima(first, rows, count, K, minima);
  }
}

void CopyAndMinimum(const double* p, int K, double* row, double* open) {
  if (kAvx2) {
    bin_kernels_avx2::CopyAndMinimum(p, K, row, open);
  } else {
    Sse2::CopyAndMinimum(p, K, row, open);
  }
}
