// Sample-rate conversion by windowed-sinc interpolation between any two integer rates: every
// output sample is the input filtered by a low-pass at 95 % of the lower Nyquist frequency
// (a sinc with 12 zero crossings each side, Blackman window) and read at its own instant.
#pragma once

#include <cstdint>
#include <vector>

std::vector<double> Resample(const std::vector<double>& input, int32_t fromRate, int32_t toRate);
