// Stationary noises that a speech recording picks up: white, pink (-3 dB per octave), brown
// (-6 dB per octave), mains hum with its harmonics over broadband noise, the low-pass rumble
// of a fan, and the inside of a car (engine and road rumble under 200 Hz with the engine's
// harmonics). Each call gives an independent realisation of the same kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "eval/random_source.h"

enum class NoiseKind { White, Pink, Brown, Hum, Fan, Car };
// The noises of the standard recordings; the low-rumble recordings take brown and car noise.
constexpr NoiseKind kNoiseKinds[] = {NoiseKind::White, NoiseKind::Pink, NoiseKind::Brown,
                                     NoiseKind::Hum, NoiseKind::Fan};

const char* NoiseName(NoiseKind kind);

// length samples at sampleRate, of arbitrary level (the mixer scales it to the SNR).
std::vector<double> MakeNoise(NoiseKind kind, size_t length, int32_t sampleRate,
                              RandomSource& random);
