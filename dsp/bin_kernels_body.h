// The code of the per-bin kernels (dsp/bin_kernels.h) for any vector width: BinKernelsFor<Ops>
// with Ops::V a GCC vector of doubles, Ops::I the integer vector of its comparisons (Ops::Any
// whether a lane of one is set), Ops::Sqrt its correctly rounded square roots, Ops::Low / Ops::High
// the lanes 0, 2, .. and 1, 3, .. of each 128-bit half of two vectors side by side and Ops::Order
// the move between the order of their lanes and that of the values (its own inverse), compiled once
// per instruction set (bin_kernels.cpp for SSE2, bin_kernels_avx2.cpp for AVX2). Every lane, and
// the scalar tail, computes the scalar rule of its bin with the same operations in the same order,
// so both widths give the same values. The code here calls no function shared between the two files
// (its own Min and Max, not std::min and std::max), so that no AVX2 copy of one can be linked into
// the SSE2 code.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstring>

#include "dsp/vector_lanes.h"

template <class Ops>
struct BinKernelsFor : VectorLanes<Ops> {
  typedef VectorLanes<Ops> Lanes;
  typedef typename Lanes::V V;
  typedef typename Lanes::I I;
  using Lanes::Load;
  using Lanes::Max;
  using Lanes::Min;
  using Lanes::NotFinite;
  using Lanes::Splat;
  using Lanes::Store;
  static constexpr int W = Lanes::W;

  static void SmoothingParameters(const double* Pbar, const double* lambda, const double* smoothedP,
                                  int K, double* alpha, double* P, double& sumP, double& sumPbar) {
    // alpha in its form with one division, lambda^2 / (lambda^2 + (Pbar - lambda)^2). Each sum
    // in four partial sums, over the bins k = 0, 1, 2, 3 modulo 4 whatever the width, added as
    // (s0 + s1) + (s2 + s3); the bins past the last whole four follow in turn. No addition waits
    // for the one before, and both widths give the same sums.
    V partsP[4 / W] = {}, partsPbar[4 / W] = {};
    int k = 0;
    for (; k + 4 <= K; k += 4) {
      for (int part = 0; part < 4 / W; ++part) {
        const int j = k + part * W;
        const V pbar = Load(Pbar + j), l = Load(lambda + j), p = Load(smoothedP + j);
        const V squared = l * l, excess = pbar - l;
        Store(alpha + j, squared / (squared + excess * excess));
        Store(P + j, p);
        partsP[part] += p;
        partsPbar[part] += pbar;
      }
    }
    double runningP = sumP + FourPartTotal(partsP),
           runningPbar = sumPbar + FourPartTotal(partsPbar);
    for (; k < K; ++k) {
      const double squared = lambda[k] * lambda[k], excess = Pbar[k] - lambda[k];
      alpha[k] = squared / (squared + excess * excess);
      P[k] = smoothedP[k];
      runningP += P[k];
      runningPbar += Pbar[k];
    }
    sumP = runningP;
    sumPbar = runningPbar;
  }

  // (s0 + s1) + (s2 + s3) of four partial sums held in 4 / W vectors, lane l of vector v being
  // the sum s(v W + l).
  static double FourPartTotal(const V* parts) {
    double s[4];
    std::memcpy(s, parts, sizeof s);
    return (s[0] + s[1]) + (s[2] + s[3]);
  }

  static void RecursiveSmoothing(double scale, double floor, int K, double* alpha, const double* P,
                                 double* Pbar) {
    const V vScale = Splat(scale), vFloor = Splat(floor), one = Splat(1.0);
    int k = 0;
    for (; k + W <= K; k += W) {
      const V a = Max(vFloor, vScale * Load(alpha + k));
      Store(alpha + k, a);
      Store(Pbar + k, a * Load(Pbar + k) + (one - a) * Load(P + k));
    }
    for (; k < K; ++k) {
      const double a = Max(floor, scale * alpha[k]);
      alpha[k] = a;
      Pbar[k] = a * Pbar[k] + (1.0 - a) * P[k];
    }
  }

  static void ChannelSnrs(const double* Pbar, const double* lambda, const double* S, double a,
                          double floor, int K, double* gamma, double* xi, double* gainRoot,
                          bool startSums, double* sumXi, double* sumRoot) {
    const V va = Splat(a), rest = Splat(1.0 - a), vFloor = Splat(floor);
    const V one = Splat(1.0), zero = Splat(0.0);
    int k = 0;
    for (; k + W <= K; k += W) {
      // One division: both quotients by lambda take its reciprocal.
      const V inverse = one / Load(lambda + k);
      const V g = Load(Pbar + k) * inverse;
      const V memory = S == nullptr ? va : va * Load(S + k) * inverse;
      const V x = memory + rest * Max(g - one, zero);
      Store(gamma + k, g);
      Store(xi + k, x);
      const V floored = g + vFloor;
      const V q = Ops::Sqrt(Max(x / floored, zero));
      Store(gainRoot + k, q);
      // sqrt(xi gamma) as q gamma, where the floor left gamma as it was (nearly everywhere).
      V root = q * g;
      const I changed = floored != g;
      if (Ops::Any(changed)) root = changed ? Ops::Sqrt(x * g) : root;
      Store(sumXi + k, startSums ? x : Load(sumXi + k) + x);
      Store(sumRoot + k, startSums ? root : Load(sumRoot + k) + root);
    }
    for (; k < K; ++k) {
      const double inverse = 1.0 / lambda[k];
      const double g = Pbar[k] * inverse;
      const double memory = S == nullptr ? a : a * S[k] * inverse;
      const double x = memory + (1.0 - a) * Max(g - 1.0, 0.0);
      gamma[k] = g;
      xi[k] = x;
      const double floored = g + floor;
      const double q = std::sqrt(Max(x / floored, 0.0));
      gainRoot[k] = q;
      const double root = floored != g ? std::sqrt(x * g) : q * g;
      sumXi[k] = startSums ? x : sumXi[k] + x;
      sumRoot[k] = startSums ? root : sumRoot[k] + root;
    }
  }

  static void RayleighAmplitudes(const double* sumRoot, const double* sumXi, double C, int K,
                                 double* A) {
    const V one = Splat(1.0), two = Splat(2.0), zero = Splat(0.0);
    const V twoMinusC = Splat(2.0 - C);
    int k = 0;
    for (; k + W <= K; k += W) {
      const V Sr = Load(sumRoot + k), Sxi = Load(sumXi + k);
      const V root = Ops::Sqrt(Max(Sr * Sr + twoMinusC * (one + Sxi), zero));
      Store(A + k, (Sr + root) / (two * (one + Sxi)));
    }
    for (; k < K; ++k) {
      const double Sr = sumRoot[k];
      const double root = std::sqrt(Max(Sr * Sr + (2.0 - C) * (1.0 + sumXi[k]), 0.0));
      A[k] = (Sr + root) / (2.0 * (1.0 + sumXi[k]));
    }
  }

  static bool SuperGaussianAmplitudes(const double* sumRoot, const double* sumXi, double halfMu,
                                      double twoNuMinusC, int K, double* A) {
    const V vHalfMu = Splat(halfMu), vTwoNuMinusC = Splat(twoNuMinusC);
    const V zero = Splat(0.0), half = Splat(0.5), floor = Splat(1e-18);
    const V lowest = Splat(-DBL_MAX), highest = Splat(DBL_MAX);
    I notFinite = I{};
    int k = 0;
    for (; k + W <= K; k += W) {
      const V u = Load(sumRoot + k) - vHalfMu;
      const V Sxi = Load(sumXi + k);
      const V radicand = u * u + vTwoNuMinusC * Sxi;
      notFinite |= NotFinite(radicand);
      const V a = half * (u + Ops::Sqrt(Max(radicand, zero))) / (Sxi + floor);
      Store(A + k, Min(Max(a, lowest), highest));
    }
    bool overflowed = false;
    for (int l = 0; l < W; ++l) overflowed = overflowed || notFinite[l] != 0;
    for (; k < K; ++k) {
      const double u = sumRoot[k] - halfMu;
      const double radicand = u * u + twoNuMinusC * sumXi[k];
      if (!(std::fabs(radicand) <= DBL_MAX)) overflowed = true;
      const double a = 0.5 * (u + std::sqrt(Max(radicand, 0.0))) / (sumXi[k] + 1e-18);
      A[k] = Min(Max(a, -DBL_MAX), DBL_MAX);
    }
    return overflowed;
  }

  static bool ChannelGains(const double* gainRoot, const double* A, double limit, int K,
                           double* G) {
    const V vLimit = Splat(limit);
    I limited = I{};
    int k = 0;
    for (; k + W <= K; k += W) {
      const V g = Load(gainRoot + k) * Load(A + k);
      limited |= g > vLimit;
      Store(G + k, Min(g, vLimit));
    }
    bool acted = Ops::Any(limited);
    for (; k < K; ++k) {
      const double g = gainRoot[k] * A[k];
      acted = acted || g > limit;
      G[k] = Min(g, limit);
    }
    return acted;
  }

  static void RecursiveAverage(const double* x, const double* window, double rho, int count,
                               double* state, double* copy) {
    const V vRho = Splat(rho), rest = Splat(1.0 - rho);
    int j = 0;
    for (; j + W <= count; j += W) {
      const V h = window == nullptr ? Load(x + j) : Load(x + j) * Load(window + j);
      const V s = vRho * Load(state + j) + rest * h;
      Store(state + j, s);
      if (copy != nullptr) Store(copy + j, s);
    }
    for (; j < count; ++j) {
      const double h = window == nullptr ? x[j] : x[j] * window[j];
      state[j] = rho * state[j] + (1.0 - rho) * h;
      if (copy != nullptr) copy[j] = state[j];
    }
  }

  static void SmoothPackPower(const double* Y, double rho, int L, double* S) {
    const int N = L / 2;
    const V vRho = Splat(rho), rest = Splat(1.0 - rho);
    S[0] = rho * S[0] + (1.0 - rho) * (Y[0] * Y[0]);
    // Bins k .. k+W-1 from the pairs at Y + 2k - 1: their squares' real and imaginary parts taken
    // apart, the smoothed power in the same order (Ops::Order), then back.
    int k = 1;
    for (; k + W <= N; k += W) {
      const V v0 = Load(Y + 2 * k - 1), v1 = Load(Y + 2 * k - 1 + W);
      const V s0 = v0 * v0, s1 = v1 * v1;
      const V power = Ops::Low(s0, s1) + Ops::High(s0, s1);
      Store(S + k, Ops::Order(vRho * Ops::Order(Load(S + k)) + rest * power));
    }
    for (; k < N; ++k) {
      const double re = Y[2 * k - 1], im = Y[2 * k];
      S[k] = rho * S[k] + (1.0 - rho) * (re * re + im * im);
    }
    S[N] = rho * S[N] + (1.0 - rho) * (Y[2 * N - 1] * Y[2 * N - 1]);
  }

  static void ScaleAndOffset(const double* x, double scale, double offset, int K, double* y) {
    const V vScale = Splat(scale), vOffset = Splat(offset);
    int k = 0;
    for (; k + W <= K; k += W) Store(y + k, vScale * Load(x + k) + vOffset);
    for (; k < K; ++k) y[k] = scale * x[k] + offset;
  }

  static void FoldMinima(const double* first, const double* const* rows, int count, int K,
                         double* const* minima) {
    // Four vectors of bins at a time, their minima in registers over all rows.
    int k = 0;
    for (; k + 4 * W <= K; k += 4 * W) {
      V m0 = Load(first + k), m1 = Load(first + k + W);
      V m2 = Load(first + k + 2 * W), m3 = Load(first + k + 3 * W);
      for (int r = 0; r < count; ++r) {
        const double* v = rows[r] + k;
        m0 = Min(m0, Load(v));
        m1 = Min(m1, Load(v + W));
        m2 = Min(m2, Load(v + 2 * W));
        m3 = Min(m3, Load(v + 3 * W));
        if (double* m = minima[r]) {
          Store(m + k, m0);
          Store(m + k + W, m1);
          Store(m + k + 2 * W, m2);
          Store(m + k + 3 * W, m3);
        }
      }
    }
    for (; k + W <= K; k += W) {
      V m = Load(first + k);
      for (int r = 0; r < count; ++r) {
        m = Min(m, Load(rows[r] + k));
        if (minima[r] != nullptr) Store(minima[r] + k, m);
      }
    }
    for (; k < K; ++k) {
      double m = first[k];
      for (int r = 0; r < count; ++r) {
        m = Min(m, rows[r][k]);
        if (minima[r] != nullptr) minima[r][k] = m;
      }
    }
  }

  static void CopyAndMinimum(const double* p, int K, double* row, double* open) {
    int k = 0;
    for (; k + W <= K; k += W) {
      const V v = Load(p + k);
      Store(row + k, v);
      Store(open + k, Min(Load(open + k), v));
    }
    for (; k < K; ++k) {
      row[k] = p[k];
      open[k] = Min(open[k], p[k]);
    }
  }
};

// The AVX2 entries (bin_kernels_avx2.cpp), called by bin_kernels.cpp where AVX2 is active.
namespace bin_kernels_avx2 {
void SmoothingParameters(const double* Pbar, const double* lambda, const double* smoothedP, int K,
                         double* alpha, double* P, double& sumP, double& sumPbar);
void RecursiveSmoothing(double scale, double floor, int K, double* alpha, const double* P,
                        double* Pbar);
void ChannelSnrs(const double* Pbar, const double* lambda, const double* S, double a, double floor,
                 int K, double* gamma, double* xi, double* gainRoot, bool startSums, double* sumXi,
                 double* sumRoot);
void RayleighAmplitudes(const double* sumRoot, const double* sumXi, double C, int K, double* A);
bool SuperGaussianAmplitudes(const double* sumRoot, const double* sumXi, double halfMu,
                             double twoNuMinusC, int K, double* A);
bool ChannelGains(const double* gainRoot, const double* A, double limit, int K, double* G);
void RecursiveAverage(const double* x, const double* window, double rho, int count, double* state,
                      double* copy);
void SmoothPackPower(const double* Y, double rho, int L, double* S);
void ScaleAndOffset(const double* x, double scale, double offset, int K, double* y);
void FoldMinima(const double* first, const double* const* rows, int count, int K,
                double* const* minima);
void CopyAndMinimum(const double* p, int K, double* row, double* open);
}  // namespace bin_kernels_avx2
