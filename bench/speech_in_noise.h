// Speech-like input for the benchmarks: a harmonic tone with a syllable-rate envelope and a slow
// pitch movement, plus white noise, so that every frame is active.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace bench {

// length samples at rate: the tone at peak `level` over noise of standard deviation `noise`.
inline std::vector<double> SpeechInNoise(size_t length, int rate, double level, double noise,
                                         unsigned seed) {
  constexpr double kPi = 3.141592653589793;
  std::mt19937 random(seed);
  std::normal_distribution<double> white(0.0, noise);
  std::vector<double> x(length);
  double phase = 0.0;
  for (size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / rate;
    phase += 2.0 * kPi * (140.0 + 30.0 * std::sin(2.0 * kPi * 0.7 * t)) / rate;
    double voiced = 0.0;
    for (int h = 1; h <= 8; ++h) voiced += std::sin(h * phase) / h;
    const double envelope = std::max(0.0, std::sin(2.0 * kPi * 2.5 * t));
    x[i] = level * envelope * voiced + white(random);
  }
  return x;
}

}  // namespace bench
