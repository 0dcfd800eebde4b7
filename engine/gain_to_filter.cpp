// From a channel's spectral gain to its filter: the gain is floored, smoothed over frequency and
// time and optionally weighted by bands; its zero-phase impulse response is centred at N/2,
// tapered by the Kaiser window and smoothed over time into the channel's `irState`.
//
// Real-time safe: works on the engine's buffers only.
#include <algorithm>

#include "dsp/bin_kernels.h"
#include "dsp/spectral_smoothing.h"
#include "dsp/vector_ops.h"
#include "engine/engine.h"

namespace {

// The gain's floor, in place.
void FloorGain(double* G, int K, double floor) {
  for (int k = 0; k < K; ++k) G[k] = std::max(G[k], floor);
}

}  // namespace

void Engine::GainToImpulseResponse(int c, double* ir) {
  const int L = settings.fftLength, K = settings.binCount;
  // The floor, then the frequency smoothing; "None" and a selector below 0 (never offered) copy
  // the gain.
  FloorGain(ir, K, settings.lowThreshold);
  SmoothSpectrum(ir, scratch1.data(), K, L, settings.sampleRate, settings.gainSmoothing, gainRuns);
  SmoothedGainToImpulseResponse(c, ir, scratch1.data());
}

void Engine::GainToImpulseResponsePair(int c, double* ir, double* nextIr) {
  const int L = settings.fftLength, K = settings.binCount;
  FloorGain(ir, K, settings.lowThreshold);
  FloorGain(nextIr, K, settings.lowThreshold);
  SmoothSpectrumTwo(ir, nextIr, scratch1.data(), secondScratch1.data(), K, L, settings.sampleRate,
                    settings.gainSmoothing, gainRuns);
  SmoothedGainToImpulseResponse(c, ir, scratch1.data());
  SmoothedGainToImpulseResponse(c + 1, nextIr, secondScratch1.data());
}

void Engine::SmoothedGainToImpulseResponse(int c, double* ir, const double* Gf) {
  const int N = settings.internalFrameSize, K = settings.binCount;
  ChannelState& channel = channels[c];
  const double* G = ir;  // the floored gain, bins 0..N
  double* Gs = channel.smoothedGain.data();

  // Time smoothing after the initial transient (the channel's frames since its sound began);
  // during it the floored gain itself.
  if (channel.soundFrames > settings.transientFrames) {
    RecursiveAverage(Gf, nullptr, settings.gainTimeSmooth, K, Gs, nullptr);
  } else {
    std::copy(G, G + K, Gs);
  }

  // The zero-phase response h0 of the weighted gain, real and even: only the lags -N/2 .. N/2
  // the filter takes, in the places of the full inverse, h0(0 .. N/2-1) and h0(3N/2 .. L-1).
  zeroPhaseInverse.Inverse(Gs, settings.bandWeightsOn != 0 ? bandWeights.data() : nullptr, ir);

  // Taper and time smoothing in one pass per half, in place: the filter h(j) is h0(j - N/2),
  // j = 0 .. N-1 (lags -N/2 .. N/2-1), tapered and smoothed into irState, which holds the taps
  // in that order. ir keeps them in the order of h0's own places, the lags 0 .. N/2-1 at
  // ir[0 .. N/2-1] and the lags -N/2 .. -1 at ir[3N/2 .. L-1], so that the filter's transform
  // has zero phase (FilterChannel); the middle half of ir is not read.
  const int half = N / 2;
  double* state = channel.irState.data();
  const double rho = settings.irTimeSmooth;
  const double* window = settings.kaiserParam != 0.0 ? kaiserWindow.data() : nullptr;
  RecursiveAverage(ir, window != nullptr ? window + half : nullptr, rho, N - half, state + half,
                   ir);
  RecursiveAverage(ir + 3 * half, window, rho, half, state, ir + 3 * half);
}

void Engine::LastFilter(int c, double* ir) {
  const int N = settings.internalFrameSize, half = N / 2;
  const double* state = channels[c].irState.data();
  std::copy(state + half, state + N, ir);
  std::copy(state, state + half, ir + settings.fftLength - half);
}
