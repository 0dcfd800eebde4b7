// The per-bin kernels for AVX2: four doubles per vector. This file alone is compiled with -mavx2
// (and never with FMA); it is called only where the processor and the operating system support
// AVX2 (simd_level.h). Besides the intrinsics it uses only bin_kernels_body.h, whose code is
// instantiated here for this file alone.
#include <immintrin.h>

#include "dsp/bin_kernels_body.h"

namespace {

struct Avx2Ops {
  typedef double V __attribute__((vector_size(32)));
  typedef long long I __attribute__((vector_size(32)));
  static V Sqrt(V x) { return (V)_mm256_sqrt_pd((__m256d)x); }
};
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

void ChannelSnrs(const double* Pbar, const double* lambda, const double* S, double a, int K,
                 double* gamma, double* xi, double* sumXi, double* sumRoot) {
  Avx2::ChannelSnrs(Pbar, lambda, S, a, K, gamma, xi, sumXi, sumRoot);
}

void RayleighAmplitudes(const double* sumRoot, const double* sumXi, double C, int K, double* A) {
  Avx2::RayleighAmplitudes(sumRoot, sumXi, C, K, A);
}

bool SuperGaussianAmplitudes(const double* sumRoot, const double* sumXi, double halfMu,
                             double twoNuMinusC, int K, double* A) {
  return Avx2::SuperGaussianAmplitudes(sumRoot, sumXi, halfMu, twoNuMinusC, K, A);
}

void ChannelGains(double* gamma, const double* xi, const double* A, double floor, double limit,
                  int K, double* G) {
  Avx2::ChannelGains(gamma, xi, A, floor, limit, K, G);
}

}  // namespace bin_kernels_avx2
