/*
 * Writes a settings set to a target and reads each control back straight after its write, so an
 * entry pairs the asked value with the one in force at that moment. Entries are not revisited, so
 * a later write that shifts an earlier control does not show in the list.
 */
#include "binding/settings_application.h"

#include <stdexcept>

#include "controls/control_catalogue.h"
#include "controls/control_ids.h"
#include "engine/engine_settings.h"

namespace {

bool IsValidFrameSize(int32_t n) {
  // A power of two has one bit set, so clearing its lowest bit leaves 0: 1024 & 1023 is 0, while
  // 1000 & 999 is 992.
  return n >= kMinFrameSize && n <= kMaxFrameSize && (n & (n - 1)) == 0;
}

}  // namespace

std::vector<AppliedValue> ApplySettingsSet(SettingsTarget& target, const SettingsSet& set,
                                           int32_t sampleRate) {
  std::vector<AppliedValue> applied = ApplySettingsSetSizes(target, set, sampleRate);
  ApplySettingsSetValues(target, set, applied);
  return applied;
}

std::vector<AppliedValue> ApplySettingsSetSizes(SettingsTarget& target, const SettingsSet& set,
                                                int32_t sampleRate) {
  std::vector<AppliedValue> applied;
  const int32_t askedSize = SettingsFrameSize(set, sampleRate);
  target.SetInt(kFrameSizeControl, askedSize);
  // The effect limits the size to its binding's frame; the history follows the size it took.
  const int32_t frameSize = target.GetInt(kFrameSizeControl);
  // Checked before the history length is derived from this size; a throw leaves the frame size
  // already written to the target.
  if (!IsValidFrameSize(frameSize))
    throw std::runtime_error("settings set '" + set.name +
                             "': the effect reports no internal frame size (the host frame size "
                             "must be a power of two)");
  applied.push_back(
      {kFrameSizeControl, static_cast<double>(askedSize), static_cast<double>(frameSize)});

  const int32_t history = SettingsHistoryLength(set.historySeconds, sampleRate, frameSize);
  target.SetInt(kHistoryControl, history);
  applied.push_back({kHistoryControl, static_cast<double>(history),
                     static_cast<double>(target.GetInt(kHistoryControl))});
  return applied;
}

void ApplySettingsSetValues(SettingsTarget& target, const SettingsSet& set,
                            std::vector<AppliedValue>& applied) {
  for (const SettingValue& value : set.values) {
    // The control's form picks the accessor, so every id in the set must be one that FindControl
    // knows.
    if (FindControl(value.controlId)->form == ValueForm::Double) {
      target.SetDouble(value.controlId, value.value);
      applied.push_back({value.controlId, value.value, target.GetDouble(value.controlId)});
    } else {
      // The cast drops any fraction, but the entry keeps the value as asked: 2.7 is sent as 2 and
      // recorded as 2.7.
      target.SetInt(value.controlId, static_cast<int32_t>(value.value));
      applied.push_back(
          {value.controlId, value.value, static_cast<double>(target.GetInt(value.controlId))});
    }
  }
}
