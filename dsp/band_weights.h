// The 30-band third-octave curve that can be laid over the enhancement gain.
#pragma once

#include <cstdint>

constexpr int kBandCount = 30;
constexpr double BAND_RATIO = 1.259921049895;

// Fills the band centres used for the computation and the nominal band labels in Hz.
void FillThirdOctaveTables(double centreFreqs[kBandCount], int32_t nominalFreqs[kBandCount]);

// Band shapes in dB over K bins at sample rate fs: centre fc, ratio r, gain g in dB.
void FirstBandShape(double* w, int K, int fs, double fc, double r, double g);
void MiddleBandShape(double* w, int K, int fs, double fc, double r, double g);
void LastBandShape(double* w, int K, int fs, double fc, double r, double g);

// Per-bin linear weights (K values) from the 30 band gains in dB. Allocates nothing. Without a
// sample rate (fs <= 0) every weight is 1.
void BuildBandWeights(const double gainsDb[kBandCount], const double centreFreqs[kBandCount], int K,
                      int fs, double* weights);
