#include "dsp/bin_kernels.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "dsp/simd.h"

using simd::v2d;
using simd::v2i;

namespace {

constexpr double kFloor = 1e-18;

}  // namespace

void SmoothingParameters(const double* Pbar, const double* lambda, const double* smoothedP, int K,
                         double* alpha, double* P, double& sumP, double& sumPbar) {
  // The two sums are chains of scalar additions that run beside the vector divisions.
  const v2d one = simd::Splat(1.0);
  int k = 0;
  for (; k + 2 <= K; k += 2) {
    const v2d excess = simd::Load(Pbar + k) / simd::Load(lambda + k) - one;
    simd::Store(alpha + k, one / (one + excess * excess));
    const double p0 = smoothedP[k], p1 = smoothedP[k + 1];
    P[k] = p0;
    P[k + 1] = p1;
    sumP += p0;
    sumP += p1;
    sumPbar += Pbar[k];
    sumPbar += Pbar[k + 1];
  }
  for (; k < K; ++k) {
    const double excess = Pbar[k] / lambda[k] - 1.0;
    alpha[k] = 1.0 / (1.0 + excess * excess);
    P[k] = smoothedP[k];
    sumP += P[k];
    sumPbar += Pbar[k];
  }
}

void RecursiveSmoothing(double scale, double floor, int K, double* alpha, const double* P,
                        double* Pbar) {
  const v2d vScale = simd::Splat(scale), vFloor = simd::Splat(floor), one = simd::Splat(1.0);
  int k = 0;
  for (; k + 2 <= K; k += 2) {
    const v2d a = simd::Max(vFloor, vScale * simd::Load(alpha + k));
    simd::Store(alpha + k, a);
    simd::Store(Pbar + k, a * simd::Load(Pbar + k) + (one - a) * simd::Load(P + k));
  }
  for (; k < K; ++k) {
    const double a = std::max(floor, scale * alpha[k]);
    alpha[k] = a;
    Pbar[k] = a * Pbar[k] + (1.0 - a) * P[k];
  }
}

void ChannelSnrs(const double* Pbar, const double* lambda, const double* S, double a, int K,
                 double* gamma, double* xi, double* sumXi, double* sumRoot) {
  const v2d va = simd::Splat(a), rest = simd::Splat(1.0 - a);
  const v2d one = simd::Splat(1.0), zero = simd::Splat(0.0);
  int k = 0;
  for (; k + 2 <= K; k += 2) {
    const v2d l = simd::Load(lambda + k);
    const v2d g = simd::Load(Pbar + k) / l;
    const v2d memory = S == nullptr ? va : va * simd::Load(S + k) / l;
    const v2d x = memory + rest * simd::Max(g - one, zero);
    simd::Store(gamma + k, g);
    simd::Store(xi + k, x);
    simd::Store(sumXi + k, simd::Load(sumXi + k) + x);
    simd::Store(sumRoot + k, simd::Load(sumRoot + k) + simd::Sqrt(x * g));
  }
  for (; k < K; ++k) {
    const double g = Pbar[k] / lambda[k];
    const double memory = S == nullptr ? a : a * S[k] / lambda[k];
    const double x = memory + (1.0 - a) * std::max(g - 1.0, 0.0);
    gamma[k] = g;
    xi[k] = x;
    sumXi[k] += x;
    sumRoot[k] += std::sqrt(x * g);
  }
}

void RayleighAmplitudes(const double* sumRoot, const double* sumXi, double C, int K, double* A) {
  const v2d one = simd::Splat(1.0), two = simd::Splat(2.0), zero = simd::Splat(0.0);
  const v2d twoMinusC = simd::Splat(2.0 - C);
  int k = 0;
  for (; k + 2 <= K; k += 2) {
    const v2d Sr = simd::Load(sumRoot + k), Sxi = simd::Load(sumXi + k);
    const v2d root = simd::Sqrt(simd::Max(Sr * Sr + twoMinusC * (one + Sxi), zero));
    simd::Store(A + k, (Sr + root) / (two * (one + Sxi)));
  }
  for (; k < K; ++k) {
    const double Sr = sumRoot[k];
    const double root = std::sqrt(std::max(Sr * Sr + (2.0 - C) * (1.0 + sumXi[k]), 0.0));
    A[k] = (Sr + root) / (2.0 * (1.0 + sumXi[k]));
  }
}

bool SuperGaussianAmplitudes(const double* sumRoot, const double* sumXi, double halfMu,
                             double twoNuMinusC, int K, double* A) {
  const v2d vHalfMu = simd::Splat(halfMu), vTwoNuMinusC = simd::Splat(twoNuMinusC);
  const v2d zero = simd::Splat(0.0), half = simd::Splat(0.5), floor = simd::Splat(kFloor);
  const v2d lowest = simd::Splat(-DBL_MAX), highest = simd::Splat(DBL_MAX);
  v2i notFinite = {0, 0};
  int k = 0;
  for (; k + 2 <= K; k += 2) {
    const v2d u = simd::Load(sumRoot + k) - vHalfMu;
    const v2d Sxi = simd::Load(sumXi + k);
    const v2d radicand = u * u + vTwoNuMinusC * Sxi;
    notFinite |= simd::NotFinite(radicand);
    const v2d a = half * (u + simd::Sqrt(simd::Max(radicand, zero))) / (Sxi + floor);
    simd::Store(A + k, simd::Min(simd::Max(a, lowest), highest));
  }
  bool overflowed = simd::Any(notFinite);
  for (; k < K; ++k) {
    const double u = sumRoot[k] - halfMu;
    const double radicand = u * u + twoNuMinusC * sumXi[k];
    if (!(std::fabs(radicand) <= DBL_MAX)) overflowed = true;
    const double a = 0.5 * (u + std::sqrt(std::max(radicand, 0.0))) / (sumXi[k] + kFloor);
    A[k] = std::min(std::max(a, -DBL_MAX), DBL_MAX);
  }
  return overflowed;
}

void ChannelGains(double* gamma, const double* xi, const double* A, double floor, double limit,
                  int K, double* G) {
  const v2d vFloor = simd::Splat(floor), vLimit = simd::Splat(limit), zero = simd::Splat(0.0);
  int k = 0;
  for (; k + 2 <= K; k += 2) {
    const v2d g = simd::Load(gamma + k) + vFloor;
    simd::Store(gamma + k, g);
    const v2d root = simd::Sqrt(simd::Max(simd::Load(xi + k) / g, zero));
    simd::Store(G + k, simd::Min(root * simd::Load(A + k), vLimit));
  }
  for (; k < K; ++k) {
    gamma[k] += floor;
    G[k] = std::min(std::sqrt(std::max(xi[k] / gamma[k], 0.0)) * A[k], limit);
  }
}
