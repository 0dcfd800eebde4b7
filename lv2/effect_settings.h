// Everything that sets up one effect of the LV2 plug-in: the value of every control port, and the
// settings that no port carries (they come and go only with the plug-in's saved state).
#pragma once

#include <cstdint>

#include "lv2/control_ports.h"

constexpr int kBandGainCount = 30;

struct PortValues {
  double value[kControlPortCount] = {};
};

// The effect's settings that have no control on its panel.
struct HiddenSettings {
  double cleanPowerSmooth = 0.0;
  int32_t fixedBias = 1;
  double biasSmooth = 0.7;
  double bandGainsDb[kBandGainCount] = {};
  int32_t bandWeightsOn = 0;
  double quietLevelDb = -46.020599913279625;  // 20 log10(0.005), the effect's own
  double lowBandBias = 1.0;
};

struct EffectSettings {
  PortValues ports;
  HiddenSettings hidden;
};

bool operator==(const HiddenSettings& a, const HiddenSettings& b);
inline bool operator!=(const HiddenSettings& a, const HiddenSettings& b) {
  return !(a == b);
}

// The by-rate choices of the frame-size and history ports: value 0 is the effect's own choice
// (its frame size by rate, 1.5 s of history), value -k the choice of the k-th named settings set
// (binding/settings_sets.h).
// The internal frame size that a frame-size port value asks for at sampleRate; ownFrameSize is
// the effect's own choice at that rate.
int32_t RequestedFrameSize(double portValue, int32_t sampleRate, int32_t ownFrameSize);
// The history length that a history port value asks for at sampleRate with frame size N.
int32_t RequestedHistory(double portValue, int32_t sampleRate, int32_t frameSize);
