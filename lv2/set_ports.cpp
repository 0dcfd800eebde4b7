/*
 * Overlays one named settings set on a copy of the caller's values, split between port values and
 * hidden settings. A set is known by its position in SettingsSets(), which the by-rate ports also
 * encode, so reordering the sets changes what a saved negative port value means.
 */
#include "lv2/set_ports.h"

#include <stdexcept>

#include "binding/settings_sets.h"

size_t StartSetIndex() {
  const std::vector<SettingsSet>& sets = SettingsSets();
  for (size_t k = 0; k < sets.size(); ++k)
    if (sets[k].name == kStartSettingsSet) return k;
  throw std::logic_error("no settings set " + std::string(kStartSettingsSet));
}

int SetValuePort(int32_t controlId) {
  for (int i = 0; i < kControlPortCount; ++i) {
    const PortKind kind = kControlPorts[i].kind;
    // The shelving kinds are excluded because one such control spreads over three ports, so its id
    // alone picks none.
    if (kControlPorts[i].controlId == controlId &&
        (kind == PortKind::Number || kind == PortKind::List || kind == PortKind::Toggle))
      return i;
  }
  return -1;
}

PortValues SetPortValues(const PortValues& own, size_t setIndex) {
  // An index past the last set throws std::out_of_range.
  const SettingsSet& set = SettingsSets().at(setIndex);
  PortValues ports = own;
  for (int i = 0; i < kControlPortCount; ++i) {
    const PortKind kind = kControlPorts[i].kind;
    // Set 0 gives -1 and set 2 gives -3; the added 1 keeps 0 free for the effect's own by-rate
    // choice.
    if (kind == PortKind::FrameSize || kind == PortKind::History)
      ports.value[i] = -(static_cast<double>(setIndex) + 1);
  }
  for (const SettingValue& entry : set.values) {
    const int port = SetValuePort(entry.controlId);
    if (port >= 0) ports.value[port] = entry.value;
  }
  return ports;
}

bool SetValueInState(int32_t controlId) {
  // Keep these ids in step with SetHiddenValues: an id added only here would pass ttl_generator's
  // check, yet its value would be dropped.
  return controlId == 30 || controlId == 31;
}

HiddenSettings SetHiddenValues(const HiddenSettings& own, size_t setIndex) {
  HiddenSettings hidden = own;
  for (const SettingValue& entry : SettingsSets().at(setIndex).values) {
    if (entry.controlId == 30) hidden.quietLevelDb = entry.value;
    if (entry.controlId == 31) hidden.lowBandBias = entry.value;
  }
  return hidden;
}
