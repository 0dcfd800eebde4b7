// Gain rules: the a-posteriori and decision-directed a-priori SNRs of every active channel, the
// frame's multichannel amplitude factor A of the chosen speech model (Rayleigh or
// super-Gaussian), each channel's gain G = sqrt(xi / gamma) A, and the power of the enhanced
// spectrum kept as the memory of the decision-directed rule.
//
// Real-time safe: works on the engine's buffers only.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "dsp/vector_ops.h"
#include "engine/channel_gain_limit.h"
#include "engine/engine.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kFloor = 1e-18;

// x[i] = sqrt(x[i]) for n non-negative doubles, two at a time where SSE2 is there: a loop
// calling std::sqrt is not vectorised while sqrt may set errno. Both are correctly rounded, so
// the values are the same.
void SquareRoots(double* x, int n) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 2 <= n; i += 2) _mm_storeu_pd(x + i, _mm_sqrt_pd(_mm_loadu_pd(x + i)));
#endif
  for (; i < n; ++i) x[i] = std::sqrt(x[i]);
}

// 0.5 (u + sqrt(max(u^2 + q, 0))) / d with q = (2 nu - C) s, d = s + 1e-18, for a bin whose
// plain radicand u^2 + q is not finite.
//
// Very large parameters (mu about 1e155, nu about 1e308: the controls accept any finite value)
// overflow u^2 or q, and A would be infinite or NaN. Here the square root is taken of the
// radicand scaled by the larger of |u| and sqrt(|q|), and 2 nu - C is never formed; the
// quotient is limited to the finite doubles like the plain one.
double ScaledSuperGaussianAmplitude(double u, double nu, double C, double s) {
  const double half = nu - 0.5 * C;  // q = 2 half s
  const double rootQ = std::sqrt(2.0) * std::sqrt(std::fabs(half)) * std::sqrt(s);
  const double scale = std::max(std::fabs(u), rootQ);
  const double v = u / scale, w = rootQ / scale;
  const double scaled = half < 0.0 ? v * v - w * w : v * v + w * w;
  const double root = scaled > 0.0 ? scale * std::sqrt(scaled) : 0.0;
  return std::clamp(0.5 * (u + root) / (s + kFloor), -DBL_MAX, DBL_MAX);
}

// std::max(v, 0.0) by value (a reference to a local keeps a loop from vectorising).
inline double PositivePart(double v) {
  return v < 0.0 ? 0.0 : v;
}

// The SNRs of one channel in one pass over the K bins, from the smoothed power Pbar, the noise
// estimate lambda and the enhanced power S (null in the first frame after a reset):
// gamma = Pbar / lambda, xi = alpha S / lambda + (1 - alpha) max(gamma - 1, 0) (alpha in place
// of the first term without S), sumXi += xi, roots = xi gamma. The buffers are distinct
// (__restrict), so the loops vectorise without a run-time overlap check for every pair.
void SnrPass(const double* __restrict Pbar, const double* __restrict lambda,
             const double* __restrict S, double a, int K, double* __restrict gamma,
             double* __restrict xi, double* __restrict sumXi, double* __restrict roots) {
  if (S == nullptr) {
    for (int k = 0; k < K; ++k) {
      const double g = Pbar[k] / lambda[k];
      const double x = a + (1.0 - a) * PositivePart(g - 1.0);
      gamma[k] = g;
      xi[k] = x;
      sumXi[k] += x;
      roots[k] = x * g;
    }
  } else {
    for (int k = 0; k < K; ++k) {
      const double g = Pbar[k] / lambda[k];
      const double x = a * S[k] / lambda[k] + (1.0 - a) * PositivePart(g - 1.0);
      gamma[k] = g;
      xi[k] = x;
      sumXi[k] += x;
      roots[k] = x * g;
    }
  }
}

}  // namespace

void Engine::ComputeSnrs(int c) {
  const int K = settings.binCount;
  ChannelState& channel = channels[c];
  double* roots = scratch1.data();
  // 1 to 4 but the square roots; the first frame after a reset has no enhanced power to
  // remember (S = 0 stands for it).
  SnrPass(channel.smoothedPsd.data(), channel.noisePsd.data(),
          frameCounter == 1 ? nullptr : channel.cleanPower.data(), settings.alphaSnr, K,
          channel.posterioriSnr.data(), channel.prioriSnr.data(), prioriSnrSum.data(), roots);
  SquareRoots(roots, K);
  double* sumRoot = rootSnrSum.data();
  for (int k = 0; k < K; ++k) sumRoot[k] += roots[k];
}

void Engine::ComputeCommonAmplitude() {
  const int K = settings.binCount;
  const double C = settings.channelCount;
  const double* sumXi = prioriSnrSum.data();
  const double* sumRoot = rootSnrSum.data();
  double* A = commonAmplitude.data();
  double* roots = scratch1.data();

  if (settings.speechModel == MODEL_MAP_RAYLEIGH) {
    // 5.
    for (int k = 0; k < K; ++k) {
      const double Sr = sumRoot[k];
      roots[k] = std::max(Sr * Sr + (2.0 - C) * (1.0 + sumXi[k]), 0.0);
    }
    SquareRoots(roots, K);
    for (int k = 0; k < K; ++k) A[k] = (sumRoot[k] + roots[k]) / (2.0 * (1.0 + sumXi[k]));
    return;
  }
  // 6. Models 0 to 3; a stored value outside 0..4 (the list never offers one) takes this rule
  // too, so that A is always written. The plain rule in every bin, limited to the finite doubles
  // (the division by Sxi + 1e-18 can overflow); the rare bins whose radicand overflowed are
  // computed again in the scaled form. Wherever the plain radicand is finite its value stands, so
  // ordinary settings give exactly the rule's values.
  const double halfMu = settings.sgLinear / 2.0;
  const double twoNuMinusC = 2.0 * settings.sgExponent - C;
  // One pass: radicand, root, quotient and limit per bin; with SSE2 two bins at a time, with
  // max and min operands ordered as std::max and std::min give them (NaN and -0 included), and
  // "not |radicand| <= DBL_MAX" noted for the pass of the scaled form.
  int k = 0;
  bool overflowed = false;
#if defined(__SSE2__)
  const __m128d vHalfMu = _mm_set1_pd(halfMu), vTwoNuMinusC = _mm_set1_pd(twoNuMinusC);
  const __m128d zero = _mm_setzero_pd(), half = _mm_set1_pd(0.5), floor = _mm_set1_pd(kFloor);
  const __m128d lowest = _mm_set1_pd(-DBL_MAX), highest = _mm_set1_pd(DBL_MAX);
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
  __m128d notFinite = zero;
  for (; k + 2 <= K; k += 2) {
    const __m128d u = _mm_sub_pd(_mm_loadu_pd(sumRoot + k), vHalfMu);
    const __m128d sx = _mm_loadu_pd(sumXi + k);
    const __m128d radicand = _mm_add_pd(_mm_mul_pd(u, u), _mm_mul_pd(vTwoNuMinusC, sx));
    notFinite = _mm_or_pd(notFinite, _mm_cmpnle_pd(_mm_and_pd(radicand, magnitude), highest));
    const __m128d root = _mm_sqrt_pd(_mm_max_pd(zero, radicand));
    const __m128d a = _mm_div_pd(_mm_mul_pd(half, _mm_add_pd(u, root)), _mm_add_pd(sx, floor));
    _mm_storeu_pd(A + k, _mm_min_pd(highest, _mm_max_pd(lowest, a)));
  }
  overflowed = _mm_movemask_pd(notFinite) != 0;
#endif
  for (; k < K; ++k) {
    const double u = sumRoot[k] - halfMu;
    const double radicand = u * u + twoNuMinusC * sumXi[k];
    if (!(std::fabs(radicand) <= DBL_MAX)) overflowed = true;
    const double a = 0.5 * (u + std::sqrt(std::max(radicand, 0.0))) / (sumXi[k] + kFloor);
    A[k] = std::min(std::max(a, -DBL_MAX), DBL_MAX);
  }
  if (!overflowed) return;
  for (k = 0; k < K; ++k) {
    const double u = sumRoot[k] - halfMu;
    const double radicand = u * u + twoNuMinusC * sumXi[k];
    if (!(std::fabs(radicand) <= DBL_MAX)) {
      A[k] = ScaledSuperGaussianAmplitude(u, settings.sgExponent, C, sumXi[k]);
    }
  }
}

void Engine::ComputeChannelGain(int c, double* G) {
  const int K = settings.binCount;
  double* gamma = channels[c].posterioriSnr.data();
  const double* xi = channels[c].prioriSnr.data();
  const double* A = commonAmplitude.data();
  // 7, 8 in one pass: gamma += 1e-18; G = min(sqrt(max(xi / gamma, 0)) A, kMaxChannelGain). With
  // SSE2 two bins at a time: max(0, q) and min(kMaxChannelGain, x) are std::max(q, 0.0) and
  // std::min(x, kMaxChannelGain) exactly (NaN and -0 included), and the square roots are correctly
  // rounded in both.
  int k = 0;
#if defined(__SSE2__)
  const __m128d floor = _mm_set1_pd(kFloor), zero = _mm_setzero_pd(),
                limit = _mm_set1_pd(kMaxChannelGain);
  for (; k + 2 <= K; k += 2) {
    const __m128d g = _mm_add_pd(_mm_loadu_pd(gamma + k), floor);
    _mm_storeu_pd(gamma + k, g);
    const __m128d root = _mm_sqrt_pd(_mm_max_pd(zero, _mm_div_pd(_mm_loadu_pd(xi + k), g)));
    _mm_storeu_pd(G + k, _mm_min_pd(limit, _mm_mul_pd(root, _mm_loadu_pd(A + k))));
  }
#endif
  for (; k < K; ++k) {
    gamma[k] += kFloor;
    G[k] = std::min(std::sqrt(std::max(xi[k] / gamma[k], 0.0)) * A[k], kMaxChannelGain);
  }
}

void Engine::UpdateCleanPower(int c, const double* Y) {
  const int K = settings.binCount, N = K - 1;
  double* S = channels[c].cleanPower.data();
  const double rho = settings.cleanPowerSmooth;
  // 9. |Y|^2 of the filtered spectrum (as PackPower computes it) into the smoothed power, in
  // one pass.
  S[0] = rho * S[0] + (1.0 - rho) * (Y[0] * Y[0]);
  for (int k = 1; k < N; ++k) {
    const double re = Y[2 * k - 1], im = Y[2 * k];
    S[k] = rho * S[k] + (1.0 - rho) * (re * re + im * im);
  }
  S[N] = rho * S[N] + (1.0 - rho) * (Y[2 * N - 1] * Y[2 * N - 1]);
}
