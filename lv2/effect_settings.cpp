#include "lv2/effect_settings.h"

#include <algorithm>
#include <cmath>

#include "binding/settings_sets.h"

namespace {

// The named set that a by-rate port value stands for, or null.
const SettingsSet* ChosenSet(double portValue) {
  if (!(portValue <= -1.0)) return nullptr;
  const std::vector<SettingsSet>& sets = SettingsSets();
  const double index = -portValue - 1.0;
  return index < static_cast<double>(sets.size()) ? &sets[static_cast<size_t>(index)] : nullptr;
}

int32_t ClampedFrames(double frames) {
  if (!(frames >= 1.0)) return 1;
  return frames > 500.0 ? 500 : static_cast<int32_t>(frames);
}

}  // namespace

bool operator==(const HiddenSettings& a, const HiddenSettings& b) {
  if (a.cleanPowerSmooth != b.cleanPowerSmooth || a.fixedBias != b.fixedBias ||
      a.biasSmooth != b.biasSmooth || a.bandWeightsOn != b.bandWeightsOn ||
      a.quietLevelDb != b.quietLevelDb || a.lowBandBias != b.lowBandBias)
    return false;
  return std::equal(a.bandGainsDb, a.bandGainsDb + kBandGainCount, b.bandGainsDb);
}

int32_t RequestedFrameSize(double portValue, int32_t sampleRate, int32_t ownFrameSize) {
  if (portValue >= 1.0) return static_cast<int32_t>(std::min(portValue, 1e6));
  if (const SettingsSet* set = ChosenSet(portValue)) {
    for (const FrameSizeAtRate& size : set->frameSizes)
      if (size.sampleRate == sampleRate) return size.frameSize;
  }
  return ownFrameSize;
}

int32_t RequestedHistory(double portValue, int32_t sampleRate, int32_t frameSize) {
  if (portValue >= 1.0) return ClampedFrames(std::floor(portValue));
  const double framesPerSecond = static_cast<double>(sampleRate) / frameSize;
  if (const SettingsSet* set = ChosenSet(portValue))
    return SettingsHistoryLength(set->historySeconds, sampleRate, frameSize);
  // The effect's own default: the frames in 1.5 s, plus one half, rounded up. Like the effect's
  // own, it is not limited to 500 (the effect keeps 563 at 96 kHz when it is created).
  const double frames = std::ceil(1.5 * framesPerSecond + 0.5);
  return frames >= 1.0 ? static_cast<int32_t>(std::min(frames, 1e9)) : 1;
}
