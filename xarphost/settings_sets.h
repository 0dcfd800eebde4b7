// Named settings sets: ready-made control values for a kind of recording, applied to an effect
// control by control through SetControlValue, as a user would set them on the host's panel. A set
// is data: a name, a line that says what it is for, the internal frame size by sample rate, the
// noise-estimate history in seconds, and an ordered list of control values. Since they are plain
// control values, whatever a set applied can be stored into a preset and saved with the state.
//
// Thread safety: the table is constant; ApplySettingsSet uses only the HostedEffect it is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xarphost/hosting/hosted_effect.h"

// The value form of a control as SetControlValue takes it.
enum class SettingForm { Int, Double };

// One control value of a set.
struct SettingEntry {
  int32_t controlId = 0;
  const char* label = "";  // the control's label on the host's panel
  SettingForm form = SettingForm::Double;
  double value = 0;                 // an Int entry holds an integral value
  const char* entryText = nullptr;  // for a list control: the text of the chosen entry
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
  std::vector<SettingEntry> entries;
  // What the last change of the set's values was and why, as lines for `xarphost settings`
  // ("" when the set is as it was first made).
  std::string changes;
};

// Control ids of the two controls that every set derives from the sample rate.
constexpr int32_t kFrameSizeControlId = 0;
constexpr int32_t kHistoryControlId = 4;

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

// Applies the set to the effect through SetControlValue: the frame size first, then the history
// derived from the frame size read back with GetControlValue (the effect may limit the size to
// the host frame), then the entries in their order. When log is not null, one line per control
// is appended with the value asked for and the value read back, and a line starting "warning: "
// after it when the effect took another value. Throws std::runtime_error when
// the effect reports no internal frame size (the host frame size is not a power of two, so the
// effect does not process at all).
void ApplySettingsSet(HostedEffect& host, const SettingsSet& set, int32_t sampleRate,
                      std::string* log);

// Every set with its description and control values, for `xarphost settings`.
std::string DescribeSettingsSets();
