/*
 * Writes bias factors for the low bins only; entries from the bin count up stay untouched.
 */
#include "dsp/low_band_bias.h"

#include <algorithm>
#include <cmath>

int LowBandBins(int K, int L, int fs) {
  if (fs <= 0 || L <= 0) return 0;
  // Bin k lies at k fs / L Hz.
  const double bins = std::ceil(kLowBandEndHz * L / fs);
  // Capped while still a double, since a huge quotient would not fit an int.
  return static_cast<int>(std::min<double>(bins, K));
}

void BuildLowBandBias(double bias, int K, int L, int fs, double* factors) {
  const int count = LowBandBins(K, L, fs);
  const double span = std::log(kLowBandEndHz / kLowBandFullHz);
  for (int k = 0; k < count; ++k) {
    const double f = static_cast<double>(k) * fs / L;
    if (f <= kLowBandFullHz) {
      factors[k] = bias;
    } else {
      // The exponent falls from 1 towards 0; near 122.5 Hz it is 0.5, giving sqrt(bias).
      factors[k] = std::pow(bias, std::log(kLowBandEndHz / f) / span);
    }
  }
}
