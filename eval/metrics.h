// Quality measures of a processed channel against the clean speech that was mixed into it.
// Every signal passed here is already aligned with the clean one (latency removed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Scale-invariant signal-to-distortion ratio in dB: the estimate split into a scaled copy of the
// reference (alpha times the reference) and the rest. alpha, when not null, receives the scale:
// 20 log10(alpha) is the speech level change of the estimate.
double SiSdr(const std::vector<double>& reference, const std::vector<double>& estimate,
             double* alpha);

// Mean over the speech frames (energy within 40 dB of the loudest frame) of the frame SNR
// clamped to -10 .. 35 dB, with non-overlapping frames of frameLength samples.
double SegmentalSnr(const std::vector<double>& reference, const std::vector<double>& estimate,
                    size_t frameLength);

// Mean square of signal over the samples where mask is set.
double MaskedMeanSquare(const std::vector<double>& signal, const std::vector<uint8_t>& mask);
