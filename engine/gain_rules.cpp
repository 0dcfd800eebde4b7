// Gain rules: the a-posteriori and decision-directed a-priori SNRs of every active channel, the
// frame's multichannel amplitude factor A of the chosen speech model (Rayleigh or
// super-Gaussian), each channel's gain G = sqrt(xi / gamma) A, and the power of the enhanced
// spectrum kept as the memory of the decision-directed rule.
//
// Real-time safe: works on the engine's buffers only.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "dsp/bin_kernels.h"
#include "engine/channel_gain_limit.h"
#include "engine/engine.h"

namespace {

constexpr double kFloor = 1e-18;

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

}  // namespace

void Engine::ComputeSnrs(int c, bool firstActive) {
  ChannelState& channel = channels[c];
  // The channel's first analysed frame after a reset has no enhanced power to remember (S = 0
  // stands for it).
  ChannelSnrs(channel.smoothedPsd.data(), channel.noisePsd.data(),
              channel.analysedFrames == 1 ? nullptr : channel.cleanPower.data(), settings.alphaSnr,
              kFloor, settings.binCount, channel.posterioriSnr.data(), channel.prioriSnr.data(),
              channel.gainRoot.data(), firstActive, prioriSnrSum.data(), rootSnrSum.data());
}

void Engine::ComputeCommonAmplitude() {
  const int K = settings.binCount;
  const double C = settings.channelCount;
  const double* sumXi = prioriSnrSum.data();
  const double* sumRoot = rootSnrSum.data();
  double* A = commonAmplitude.data();

  if (settings.speechModel == MODEL_MAP_RAYLEIGH) {
    RayleighAmplitudes(sumRoot, sumXi, C, K, A);
    return;
  }
  // The super-Gaussian models 0 to 3; a stored value outside 0..4 (the list never offers one)
  // takes this rule too, so that A is always written. The plain rule in every bin, limited to the
  // finite doubles (the division by Sxi + 1e-18 can overflow); the rare bins whose radicand
  // overflowed are computed again in the scaled form. Wherever the plain radicand is finite its
  // value stands, so ordinary settings give exactly the rule's values.
  const double halfMu = settings.sgLinear / 2.0;
  const double twoNuMinusC = 2.0 * settings.sgExponent - C;
  if (!SuperGaussianAmplitudes(sumRoot, sumXi, halfMu, twoNuMinusC, K, A)) return;
  for (int k = 0; k < K; ++k) {
    const double u = sumRoot[k] - halfMu;
    const double radicand = u * u + twoNuMinusC * sumXi[k];
    if (!(std::fabs(radicand) <= DBL_MAX)) {
      A[k] = ScaledSuperGaussianAmplitude(u, settings.sgExponent, C, sumXi[k]);
    }
  }
}

void Engine::ComputeChannelGain(int c, double* G) {
  const bool limited = ChannelGains(channels[c].gainRoot.data(), commonAmplitude.data(),
                                    kMaxChannelGain, settings.binCount, G);
  ++gainChannelFrames;
  limitedChannelFrames += limited ? 1 : 0;
}

void Engine::UpdateCleanPower(int c, const double* Y) {
  // |Y|^2 of the filtered spectrum into the smoothed power, in one pass.
  SmoothPackPower(Y, settings.cleanPowerSmooth, settings.fftLength, channels[c].cleanPower.data());
}
