// Smoothing of a per-bin vector over frequency: each bin becomes the plain mean of a run of
// neighbouring bins whose width follows a perceptual scale. src and dst must not overlap.
#pragma once

// Smoothing selector values (the values of the smoothing list).
constexpr int kSmoothingNone = 0;
constexpr int kSmoothingBark = 100;

// 1/n-octave smoothing of K bins, n >= 1.
void FractionalOctaveSmooth(const double* src, double* dst, int K, int n);

// One-Bark smoothing of K bins of a transform of length L at sample rate fs.
void BarkSmooth(const double* src, double* dst, int K, int L, int fs);

// Dispatch on a smoothing selector: 100 Bark, n >= 1 1/n-octave, anything else a plain copy.
void SmoothSpectrum(const double* src, double* dst, int K, int L, int fs, int selector);
