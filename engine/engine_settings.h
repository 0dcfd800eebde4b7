// The running settings of one engine: the sizes it is built for and one field per setting of the
// signal path. A binding (its controls) writes them and then asks the engine for the rebuild the
// setting needs (see engine/engine.h); Process only reads them.
#pragma once

#include <cstdint>

#include "dsp/band_weights.h"

// Values of `shelvingPosition`.
enum : int32_t { SHELVING_UP_STREAM = 0, SHELVING_DOWN_STREAM = 1, SHELVING_BYPASS = 2 };

// Values of `speechModel`.
enum : int32_t {
  MODEL_SG_USER = 0,
  MODEL_SG_KULLBACK = 1,
  MODEL_SG_GAMMA = 2,
  MODEL_SG_LAPLACE = 3,
  MODEL_MAP_RAYLEIGH = 4
};

constexpr int kMinFrameSize = 16;
constexpr int kMaxFrameSize = 16384;
constexpr int kMinChannels = 2;
constexpr int kMaxChannels = 64;
constexpr int kMinHistory = 1;
constexpr int kMaxHistory = 500;

enum class Shelf { Low, High };

// The design of one shelving filter.
struct ShelfSettings {
  double frequency = 0.0;  // Hz
  double gainDb = 0.0;
  int32_t order = 4;
  int32_t sectionCount = 2;  // ceil(order / 2)
  int32_t oddOrder = 0;      // order mod 2: the last section is first order
};

struct EngineSettings {
  // Sizes.
  int32_t sampleRate = 0;
  int32_t internalFrameSize = 256;  // N
  int32_t fftLength = 512;          // L = 2N
  int32_t binCount = 257;           // K = N + 1
  int32_t channelCount = kMinChannels;
  int32_t historyLength = 1;  // D
  int32_t transientFrames = 0;
  double sampleScale = 32768.0;  // the binding's full scale
  double inputScale = 1.0 / 32768.0;

  // The signal path.
  double alphaSnr = 0.97;
  double sgLinear = 1.74;
  double sgExponent = 0.126;
  int32_t speechModel = MODEL_SG_KULLBACK;
  double cleanPowerSmooth = 0.0;
  double outputGainDb = 6.0;
  double outputGain = 1.9952623149688795;  // 10^(outputGainDb / 20)
  int32_t bypass = 0;
  double biasFactor = 10.0;
  int32_t fixedBias = 1;
  double biasSmooth = 0.7;
  double kaiserParam = 64.0;
  int32_t psdSmoothing = 100;
  double bandGainsDb[kBandCount] = {};
  int32_t bandWeightsOn = 0;
  double lowThresholdDb = -30.0;
  double lowThreshold = 0.031622776601683794;  // 10^(lowThresholdDb / 20)
  int32_t gainSmoothing = 100;
  double gainTimeSmooth = 0.99;
  double irTimeSmooth = 0.0;
  double transientSeconds = 1.0;
  // Frames whose largest magnitude (after input scaling) stays below quietLevel are quiet: not
  // analysed, filtered with the last filter. The level in dB of full scale, and its linear value.
  double quietLevelDb = -46.020599913279625;  // 20 log10(0.005)
  double quietLevel = 0.005;
  // The factor of the noise estimate's bias compensation in the lowest bands (1: none; see
  // dsp/low_band_bias.h).
  double lowBandBias = 1.0;
  int32_t shelvingPosition = SHELVING_UP_STREAM;
  ShelfSettings lpShelf;
  ShelfSettings hpShelf;

  ShelfSettings& ShelfOf(Shelf shelf) { return shelf == Shelf::Low ? lpShelf : hpShelf; }
  const ShelfSettings& ShelfOf(Shelf shelf) const {
    return shelf == Shelf::Low ? lpShelf : hpShelf;
  }
};

// N chosen from the sample rate for a new engine (inline: bindings that only name it need no
// engine code).
inline int32_t InitialFrameSize(int32_t sampleRate) {
  switch (sampleRate) {
    case 32000:
      return 512;
    case 44100:
    case 48000:
      return 1024;
    default:  // 8000 and 16000 Hz, and every other rate
      return 256;
  }
}

// The settings an engine starts from at a sample rate: N from the rate, the history of 1.5 s,
// the shelves at 50 Hz and min(fs / 2, 6000 Hz), the derived gains and the transient frames.
EngineSettings DefaultSettings(int32_t sampleRate);

// The number of internal frames in the initial transient at the settings' rate and N.
int32_t TransientFrames(const EngineSettings& settings);
