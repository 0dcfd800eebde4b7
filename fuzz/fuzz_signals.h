// The samples that the fuzzer feeds to Process: a signal chosen by the input (silence, noise,
// a tone, a constant, a repeated pattern of raw doubles), at any level up to the largest double,
// with NaNs, infinities or other special values sprinkled at a chosen period.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"

struct SignalSpec {
  int kind = 0;
  double level = 0.0;
  double frequency = 0.0;       // cycles per sample
  std::vector<double> pattern;  // kind 4
  double special = 0.0;         // sprinkled every specialPeriod samples (0: never)
  size_t specialPeriod = 0;
  uint64_t specialChannels = 0;  // bit c: channel c (mod 64) receives the special values
  uint64_t state = 0;            // noise generator
  size_t position = 0;           // samples of channel 0 generated so far
};

SignalSpec PickSignal(FuzzInput& data);

// The next n samples of channel c; channel 0 advances the tone's time.
void FillSignal(SignalSpec& signal, int c, double* samples, size_t n);
