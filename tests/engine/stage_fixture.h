// A small effect for observing the denoising stages on the effect object itself: 16 kHz gives
// N = 256 (L = 512, K = 257). The fields and buffers the stages read are set directly.
#pragma once

#include <random>
#include <vector>

#include "tests/support/direct_host.h"

// A reset effect at 16 kHz with a host frame of 256.
inline DirectEffect StageEffect() {
  static DirectHostConfig config;  // read only during construction
  config.sampleRate = 16000;
  config.frameSize = 256;
  DirectEffect effect(CreateDirectEffect(config));
  effect->ResetState();
  return effect;
}

// count values drawn uniformly from lo .. hi with a fixed seed.
inline std::vector<double> RandomValues(int count, double lo, double hi, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(lo, hi);
  std::vector<double> values(count);
  for (double& v : values) v = value(random);
  return values;
}
