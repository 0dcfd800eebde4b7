// Smoothing of a per-bin vector over frequency: each bin becomes the plain mean of a run of
// neighbouring bins whose width follows a perceptual scale. src and dst must not overlap.
// The means come from a running sum (about 2K additions for K bins, whatever the run lengths),
// exact to double precision; nothing is allocated, so all three are real-time safe.
#pragma once

// Smoothing selector values (the values of the smoothing list).
constexpr int kSmoothingNone = 0;
constexpr int kSmoothingBark = 100;

// 1/n-octave smoothing of K bins, n >= 1 (n < 1 copies).
void FractionalOctaveSmooth(const double* src, double* dst, int K, int n);

// One-Bark smoothing of K bins of a transform of length L at sample rate fs. Without a sample
// rate (fs <= 0) the bins have no frequency and dst is a copy. Runs that would reach past the
// end of the Bark scale (rates above about 206 kHz) end at the top bin.
void BarkSmooth(const double* src, double* dst, int K, int L, int fs);

// Dispatch on a smoothing selector: 100 Bark, n >= 1 1/n-octave, anything else a plain copy.
void SmoothSpectrum(const double* src, double* dst, int K, int L, int fs, int selector);
