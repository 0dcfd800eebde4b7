// Named settings sets: ready-made control values for a kind of recording, the same for every
// binding (xarphost's --settings, the LV2 plug-in's presets and defaults, Python's settings=).
// A set is data: a name, a line that says what it is for, the internal frame size by sample rate,
// the noise-estimate history in seconds, and an ordered list of control values, applied control
// by control as a user would set them on the effect's panel (binding/settings_application.h).
// Since they are plain control values, whatever a set applied can be stored into a preset and
// saved with the state.
//
// Thread safety: the table is constant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/control_ids.h"

// One control value of a set: a one-double or one-integer control (a list by its entry's value).
struct SettingValue {
  int32_t controlId = 0;
  double value = 0;
};

// The internal frame size that a set asks for at one sample rate.
struct FrameSizeAtRate {
  int32_t sampleRate = 0;
  int32_t frameSize = 0;
};

struct SettingsSet {
  std::string name;
  std::string description;
  // "Internal FrameSize (pot2)" at the rates listed; at any other rate the size that the effect
  // itself chooses for that rate when it is created.
  std::vector<FrameSizeAtRate> frameSizes;
  // "PSD Est History Len": this many seconds of frames at the resulting frame size N,
  // floor(seconds * fs / N + 0.5), at least 1.
  double historySeconds = 0;
  // Applied after the frame size and the history, in this order.
  std::vector<SettingValue> values;
  // The lead-in of an offline binding, in seconds of the recording's opening
  // (binding/lead_in.h); a streaming binding has none, and starts with the values above.
  double leadInSeconds = 0;
  // What the last change of the set's values was and why, as lines ("" when the set is as it
  // was first made).
  std::string changes;
};

// Every named set, in the order they are listed.
const std::vector<SettingsSet>& SettingsSets();

// The set of that name, or null.
const SettingsSet* FindSettingsSet(const std::string& name);

// The message for a name that is no set: it lists the known names.
std::string UnknownSettingsSetMessage(const std::string& name);

// The frame size that the set asks for at sampleRate (the rate's own size where it lists none).
int32_t SettingsFrameSize(const SettingsSet& set, int32_t sampleRate);

// The history length for historySeconds at sampleRate and frame size N.
int32_t SettingsHistoryLength(double historySeconds, int32_t sampleRate, int32_t frameSize);
