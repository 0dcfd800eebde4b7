// The named settings sets of xarphost (`xarphost settings`), as plain data for the generator of
// the plug-in's presets and by-rate choices: one source for both.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct NamedSetting {
  std::string name;
  std::string description;
  std::vector<std::pair<int32_t, int32_t>> frameSizes;  // (sample rate, frame size)
  double historySeconds = 0;
  std::vector<std::pair<int32_t, double>> values;  // (control id, value), in their order
};

std::vector<NamedSetting> NamedSettings();
