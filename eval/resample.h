// Sample-rate conversion by windowed-sinc interpolation between any two integer rates: every
// output sample is the input filtered by a low-pass at 95 % of the lower Nyquist frequency
// (a sinc with 12 zero crossings each side, Blackman window) and read at its own instant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

std::vector<double> Resample(const std::vector<double>& input, int32_t fromRate, int32_t toRate);

// `length` samples of input read at the instants start, start + 1, ... (in input samples; zero
// outside the input): a plain copy where start is whole, else the same interpolation at 95 % of
// the Nyquist frequency. Aligns a denoiser's output whose delay is no whole number of samples.
std::vector<double> ReadAt(const std::vector<double>& input, double start, size_t length);
