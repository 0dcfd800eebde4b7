// From a channel's spectral gain to its filter: the gain is floored, smoothed over frequency and
// time and optionally weighted by bands; its zero-phase impulse response is centred at N/2,
// tapered by the Kaiser window and smoothed over time into the channel's `irState`.
//
// Real-time safe: works on the engine's buffers only.
#include <algorithm>

#include "dsp/spectral_smoothing.h"
#include "host/plug_in.h"

void PlugIn::GainToImpulseResponse(int c) {
  const int N = internalFrameSize, L = fftLength, K = binCount;
  ChannelBuffers& channel = channels[c];
  double* G = irBuffer.data();  // bins 0..N on entry
  double* Gf = scratch1.data();
  double* Gs = channel.smoothedGain.data();
  double* h = scratch2.data();  // the first N elements

  // 1. Floor.
  const double floor = lowThreshold;
  for (int k = 0; k < K; ++k) G[k] = std::max(G[k], floor);

  // 2. Frequency smoothing; "None" and a selector below 0 (never offered) copy the gain.
  SmoothSpectrum(G, Gf, K, L, sampleRate, gainSmoothing, barkRuns);

  // 3. Time smoothing after the initial transient; during it the floored gain itself.
  if (frameCounter > transientFrames) {
    const double beta = gainTimeSmooth;
    for (int k = 0; k < K; ++k) Gs[k] = beta * Gs[k] + (1.0 - beta) * Gf[k];
  } else {
    std::copy(G, G + K, Gs);
  }

  // 4, 5. The weighted gain Gw, written straight into the zero-phase Pack spectrum (G is no
  // longer needed): R0 = Gw(0), Rk = Gw(k) and Ik = 0, RN = Gw(N).
  const double* weights = bandWeights.data();
  const bool weighted = bandWeightsOn != 0;
  irBuffer[0] = weighted ? Gs[0] * weights[0] : Gs[0];
  for (int k = 1; k < N; ++k) {
    irBuffer[2 * k - 1] = weighted ? Gs[k] * weights[k] : Gs[k];
    irBuffer[2 * k] = 0.0;
  }
  irBuffer[L - 1] = weighted ? Gs[N] * weights[N] : Gs[N];

  // 6. h0, real and even.
  fftPlan.Inverse(irBuffer.data());

  // 7. Centring at N/2: lags -N/2 .. N/2-1.
  const int half = N / 2;
  std::copy(irBuffer.begin() + 3 * half, irBuffer.end(), h);
  std::copy(irBuffer.begin(), irBuffer.begin() + half, h + half);

  // 8. Taper.
  if (kaiserParam != 0.0) {
    const double* window = kaiserWindow.data();
    for (int j = 0; j < N; ++j) h[j] *= window[j];
  }

  // 9. Time smoothing of the response; the filter taps followed by N zeros.
  double* state = channel.irState.data();
  const double rho = irTimeSmooth;
  for (int j = 0; j < N; ++j) state[j] = rho * state[j] + (1.0 - rho) * h[j];
  std::copy(state, state + N, irBuffer.begin());
  std::fill(irBuffer.begin() + N, irBuffer.end(), 0.0);
}
