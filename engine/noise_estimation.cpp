// Noise power estimate of an active channel by minimum statistics with optimal smoothing: the
// frame's power spectrum, smoothed over frequency, is smoothed over time with a bin-wise adaptive
// parameter; the minimum of the smoothed power over the channel's history, scaled by a bias
// factor, is the noise power lambda.
//
// Real-time safe: works on the engine's buffers only.
#include <algorithm>
#include <cstdint>

#include "dsp/spectral_smoothing.h"
#include "dsp/vector_ops.h"
#include "host/plug_in.h"

namespace {

constexpr double kMaximumSmoothing = 0.96;
constexpr double kMinimumSmoothing = 0.4;
constexpr double kCorrectionMemory = 0.7;
constexpr double kCorrectionFloor = 0.7;
constexpr double kFloor = 1e-18;

}  // namespace

void PlugIn::EstimateNoise(int c) {
  const int K = binCount, L = fftLength;
  ChannelBuffers& channel = channels[c];
  double* P = periodogram.data();
  double* Pbar = channel.smoothedPsd.data();
  double* lambda = channel.noisePsd.data();
  double* alpha = scratch1.data();
  double* Pmin = scratch2.data();

  // 1. P = |X|^2 from the Pack spectrum.
  PackPower(channel.analysisFrame.data(), P, L);

  // 2. Frequency smoothing; the smoothed power replaces P. A selector below 0 (never offered)
  // leaves P unsmoothed, like "None".
  if (psdSmoothing != kSmoothingNone) {
    SmoothSpectrum(P, smoothingOutput.data(), K, L, sampleRate, psdSmoothing, barkRuns);
    std::copy(smoothingOutput.begin(), smoothingOutput.end(), P);
  }

  // 3. Bin-wise smoothing parameter from the previous smoothed power and noise estimate.
  if (frameCounter > 1) {
    for (int k = 0; k < K; ++k) {
      const double excess = Pbar[k] / lambda[k] - 1.0;
      alpha[k] = 1.0 / (1.0 + excess * excess);
    }
  } else {
    std::fill(alpha, alpha + K, initialSmoothing);
  }

  // 4. The shared correction factor follows the ratio of the frame's power to the smoothed one;
  // each active channel updates it in turn.
  const double r = Sum(P, K) / (Sum(Pbar, K) + kFloor);
  const double correction = 1.0 / (1.0 + (r - 1.0) * (r - 1.0));
  smoothingCorrection = kCorrectionMemory * smoothingCorrection +
                        (1.0 - kCorrectionMemory) * std::max(correction, kCorrectionFloor);

  // 5, 6. Recursive smoothing; the smoothing output keeps a copy of P-bar for the SNRs.
  const double scale = kMaximumSmoothing * smoothingCorrection;
  double* copy = smoothingOutput.data();
  for (int k = 0; k < K; ++k) {
    const double limited = scale * alpha[k];
    alpha[k] = limited > kMinimumSmoothing ? limited : kMinimumSmoothing;
  }
  for (int k = 0; k < K; ++k) {
    const double smoothed = alpha[k] * Pbar[k] + (1.0 - alpha[k]) * P[k];
    Pbar[k] = smoothed;
    copy[k] = smoothed;
  }

  // 7.
  channel.psdHistory.Push(Pbar);

  // 8. A single frame during the initial transient, then the window grows to D frames.
  const int D = historyLength;
  const int count =
      frameCounter < transientFrames ? 1 : static_cast<int>(std::min<int64_t>(frameCounter, D));
  channel.psdHistory.Minimum(count, Pmin);

  // 9, 10. Bias compensation and floor.
  double bias = biasFactor;
  if (fixedBias == 0) {
    const double ratio = Sum(lambda, K) / (Sum(Pmin, K) + kFloor);
    adaptiveBias = biasSmooth * adaptiveBias + (1.0 - biasSmooth) * ratio;
    bias = adaptiveBias;
  }
  for (int k = 0; k < K; ++k) lambda[k] = bias * Pmin[k] + kFloor;
}
