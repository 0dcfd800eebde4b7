// The per-bin factor by which the noise estimate's bias compensation grows in the lowest bands.
// There the frequency smoothing has few bins to average, so the smoothed power scatters widely
// and its minimum falls further below the mean than the shared bias factor allows for: the noise
// estimate comes out low below a few hundred hertz (rumble, traffic, air conditioning).
#pragma once

// The factor is `bias` at and below kLowBandFullHz, 1 from kLowBandEndHz up, and between them
// falls geometrically over log frequency.
constexpr double kLowBandFullHz = 60.0;
constexpr double kLowBandEndHz = 250.0;

// The number of bins (of K at transform length L and sample rate fs) below kLowBandEndHz: the
// bins the factor can change. 0 without a sample rate.
int LowBandBins(int K, int L, int fs);

// factors[k] for k = 0 .. LowBandBins(K, L, fs) - 1. Allocates nothing.
void BuildLowBandBias(double bias, int K, int L, int fs, double* factors);
