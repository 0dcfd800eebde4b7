// The per-bin kernels for AVX2: four doubles per vector. This file alone is compiled with -mavx2
// (and never with FMA); it is called only where the processor and the operating system support
// AVX2 (simd_level.h). Besides the intrinsics it uses only bin_kernels_body.h, whose code is
// instantiated here for this file alone.
#include <immintrin.h>

#include "dsp/bin_kernels_body.h"

namespace {

// The four-lane counterpart of Sse2Ops. Low, High and Order have to be changed together, since the
// lane order left by the first two is what Order undoes.
struct Avx2Ops {
  typedef double V __attribute__((vector_size(32)));
  typedef long long I __attribute__((vector_size(32)));
  static V Sqrt(V x) { return (V)_mm256_sqrt_pd((__m256d)x); }
  // Works within each 128-bit half: from a = (r0, i0, r1, i1) and b = (r2, i2, r3, i3) it takes
  // (r0, r2, r1, r3), and High takes the matching i values.
  static V Low(V a, V b) { return __builtin_shufflevector(a, b, 0, 4, 2, 6); }
  static V High(V a, V b) { return __builtin_shufflevector(a, b, 1, 5, 3, 7); }
  // Swaps the two middle lanes, which turns (r0, r2, r1, r3) into (r0, r1, r2, r3).
  static V Order(V a) { return __builtin_shufflevector(a, a, 0, 2, 1, 3); }
  static bool Any(I m) { return _mm256_movemask_pd((__m256d)m) != 0; }
};
// Avx2Ops sits in the unnamed namespace, so this instantiation is local to the file and the linker
// cannot merge its AVX2 code with another file's.
typedef BinKernelsFor<Avx2Ops> Avx2;

}  // namespace

namespace bin_kernels_avx2 {

void SmoothingParameters(const double* Pbar, const double* lambda, const double* smoothedP, int K,
                         double* alpha, double* P, double& sumP, double& sumPbar) {
  Avx2::SmoothingParameters(Pbar, lambda, smoothedP, K, alpha, P, sumP, sumPbar);
}

void RecursiveSmoothing(double scale, double floor, int K, double* alpha, const double* P,
                        double* Pbar) {
  Avx2::RecursiveSmoothing(scale, floor, K, alpha, P, Pbar);
}

// The doubles a and floor stand side by side, so swapping them would still compile; the order has
// to match the SSE2 call.
void ChannelSnrs(const double* Pbar, const double* lambda, const double* S, double a, double floor,
                 int K, double* gamma, double* xi, double* gainRoot, bool startSums, double* sumXi,
                 double* sumRoot) {
  Avx2::ChannelSnrs(Pbar, lambda, S, a, floor, K, gamma, xi, gainRoot, startSums, sumXi, sumRoot);
}

void RayleighAmplitudes(const double* sumRoot, const double* sumXi, double C, int K, double* A) {
  Avx2::RayleighAmplitudes(sumRoot, sumXi, C, K, A);
}

// The result has to be passed on, because it is the caller's only notice that some bins of A need
// the scaled form.
bool SuperGaussianAmplitudes(const double* sumRoot, const double* sumXi, double halfMu,
                             double twoNuMinusC, int K, double* A) {
  return Avx2::SuperGaussianAmplitudes(sumRoot, sumXi, halfMu, twoNuMinusC, K, A);
}

bool ChannelGains(const double* gainRoot, const double* A, double limit, int K, double* G) {
  return Avx2::ChannelGains(gainRoot, A, limit, K, G);
}

// With rho 0.75, state 2, x 8 and window 0.5, h is 4 and the new state 1.5 + 1 = 2.5.
void RecursiveAverage(const double* x, const double* window, double rho, int count, double* state,
                      double* copy) {
  Avx2::RecursiveAverage(x, window, rho, count, state, copy);
}

// L counts doubles, not bins: L = 8 yields five values in S.
void SmoothPackPower(const double* Y, double rho, int L, double* S) {
  Avx2::SmoothPackPower(Y, rho, L, S);
}

void ScaleAndOffset(const double* x, double scale, double offset, int K, double* y) {
  Avx2::ScaleAndOffset(x, scale, offset, K, y);
}

void FoldMinima(const double* first, const double* const* rows, int count, int K,
                double* const* minima) {
  Avx2::FoldMinima(first, rows, count, K, minima);
}

// The running minimum is read as well as written, so open must hold valid values before a block's
// first call.
void CopyAndMinimum(const double* p, int K, double* row, double* open) {
  Avx2::CopyAndMinimum(p, K, row, open);
}

}  // namespace bin_kernels_avx2
