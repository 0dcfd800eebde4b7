// Noise power estimate of an active channel by minimum statistics with optimal smoothing: the
// frame's power spectrum, smoothed over frequency, is smoothed over time with a bin-wise adaptive
// parameter; the minimum of the smoothed power over the channel's history, scaled by a bias
// factor, is the noise power lambda.
//
// Real-time safe: works on the engine's buffers only.
#include <algorithm>
#include <cstdint>

#include "dsp/bin_kernels.h"
#include "dsp/spectral_smoothing.h"
#include "dsp/vector_ops.h"
#include "engine/engine.h"

namespace {

constexpr double kMaximumSmoothing = 0.96;
constexpr double kMinimumSmoothing = 0.4;
constexpr double kCorrectionMemory = 0.7;
constexpr double kCorrectionWeight = 0.3;  // written as such: 1 - 0.7 is 0.30000000000000004
constexpr double kCorrectionFloor = 0.7;
constexpr double kFloor = 1e-18;
// The largest adaptive bias factor: the upper limit of the fixed factor (control 9).
constexpr double kMaxAdaptiveBias = 50.0;

}  // namespace

void Engine::EstimateNoise(int c) {
  const int K = settings.binCount, L = settings.fftLength;
  // P = |X|^2 from the Pack spectrum, then the frequency smoothing. A selector below 0 (never
  // offered) leaves P unsmoothed, like "None".
  double* P = periodogram.data();
  PackPower(channels[c].analysisFrame.data(), P, L);
  if (settings.psdSmoothing == kSmoothingNone) {
    EstimateNoiseFrom(c, P, P);
    return;
  }
  SmoothSpectrum(P, smoothingOutput.data(), K, L, settings.sampleRate, settings.psdSmoothing,
                 psdRuns);
  EstimateNoiseFrom(c, P, smoothingOutput.data());
}

void Engine::EstimateNoisePair(int c) {
  const int K = settings.binCount, L = settings.fftLength;
  double* P = periodogram.data();
  double* nextP = secondPeriodogram.data();
  PackPower(channels[c].analysisFrame.data(), P, L);
  PackPower(channels[c + 1].analysisFrame.data(), nextP, L);
  if (settings.psdSmoothing == kSmoothingNone) {
    EstimateNoiseFrom(c, P, P);
    EstimateNoiseFrom(c + 1, nextP, nextP);
    return;
  }
  SmoothSpectrumTwo(P, nextP, smoothingOutput.data(), secondSmoothingOutput.data(), K, L,
                    settings.sampleRate, settings.psdSmoothing, psdRuns);
  EstimateNoiseFrom(c, P, smoothingOutput.data());
  EstimateNoiseFrom(c + 1, nextP, secondSmoothingOutput.data());
}

void Engine::EstimateNoiseFrom(int c, double* P, const double* smoothedP) {
  const int K = settings.binCount;
  ChannelState& channel = channels[c];
  double* Pbar = channel.smoothedPsd.data();
  double* lambda = channel.noisePsd.data();
  double* alpha = scratch1.data();
  double* Pmin = scratch2.data();

  // In one pass: the bin-wise smoothing parameter from the previous smoothed power and noise
  // estimate; the sums of the shared correction factor's ratio; and the smoothed power moved
  // into P.
  double sumP = 0.0, sumPbar = 0.0;
  const int64_t analysed = channel.analysedFrames;
  if (analysed > 1) {
    SmoothingParameters(Pbar, lambda, smoothedP, K, alpha, P, sumP, sumPbar);
  } else {
    // The channel's first analysed frame after a reset: one parameter for every bin.
    for (int k = 0; k < K; ++k) {
      alpha[k] = initialSmoothing;
      P[k] = smoothedP[k];
      sumP += P[k];
      sumPbar += Pbar[k];
    }
  }
  // The shared correction factor follows the ratio of the frame's power to the smoothed one;
  // each active channel updates it in turn.
  const double r = sumP / (sumPbar + kFloor);
  const double correction = 1.0 / (1.0 + (r - 1.0) * (r - 1.0));
  smoothingCorrection = kCorrectionMemory * smoothingCorrection +
                        kCorrectionWeight * std::max(correction, kCorrectionFloor);

  // Recursive smoothing into the channel's smoothed power, which the SNRs read next.
  RecursiveSmoothing(kMaximumSmoothing * smoothingCorrection, kMinimumSmoothing, K, alpha, P, Pbar);

  // The new smoothed power joins the channel's history.
  channel.psdHistory.Push(Pbar);

  // The minimum over the history: a single frame during the initial transient (the channel's
  // frames since its sound began), then the window grows to D frames, counting the channel's
  // analysed frames, so that it holds only smoothed powers pushed since the count restarted (a
  // frame that is not analysed pushes none).
  const int D = settings.historyLength;
  const int count = channel.soundFrames < settings.transientFrames
                        ? 1
                        : static_cast<int>(std::min<int64_t>(analysed, D));
  channel.psdHistory.Minimum(count, Pmin);
  // The lowest bands' minimum lies further below their mean: their own factor.
  const double* lowBias = lowBandBias.data();
  for (int k = 0; k < lowBandBins; ++k) Pmin[k] *= lowBias[k];

  // Bias compensation and floor.
  double bias = settings.biasFactor;
  if (settings.fixedBias == 0) {
    // Both sums from the lowest bin up, in one pass.
    double sumLambda = 0.0, sumPmin = 0.0;
    for (int k = 0; k < K; ++k) {
      sumLambda += lambda[k];
      sumPmin += Pmin[k];
    }
    // A window that reaches entries of a new history that no frame has written yet (the channel
    // was not active in every frame since) has a minimum of 0 in every bin: the ratio would be
    // the previous estimate over the floor alone, many orders of magnitude too large, and a few
    // such frames overflow the shared factor to infinity and the outputs to NaN. The factor is
    // then kept as it is.
    if (sumPmin > 0.0) {
      const double ratio = sumLambda / (sumPmin + kFloor);
      // Nothing pulls the shared factor back, and with many channels it can ratchet up over
      // hours until it overflows (then the outputs are NaN): it is held within the fixed
      // factor's upper limit.
      adaptiveBias =
          std::min(settings.biasSmooth * adaptiveBias + (1.0 - settings.biasSmooth) * ratio,
                   kMaxAdaptiveBias);
    }
    bias = adaptiveBias;
  }
  ScaleAndOffset(Pmin, bias, kFloor, K, lambda);
}
