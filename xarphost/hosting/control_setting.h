// --set ID=VALUE and --set "LABEL=VALUE": finding the control among the registered ones and
// turning the typed value into the value form that SetControlValue takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/control_catalogue.h"
#include "xarphost/hosting/hosted_effect.h"

// One --set argument, split at its first '='.
struct ControlSetting {
  std::string name;   // a control id, a label as registered, or an unambiguous label prefix
  std::string value;  // as typed
};

// Splits "NAME=VALUE". Throws std::invalid_argument when there is no '=' or either side is empty.
ControlSetting ParseControlSetting(const std::string& argument);

// The registered control that name stands for: an id, the label (with or without trailing
// blanks, any letter case), or the one label that starts with name. Throws std::invalid_argument
// naming the candidates when no control or several match.
const RegisteredControl& FindSettingControl(const std::vector<RegisteredControl>& controls,
                                            const std::string& name);

// The value bytes for SetControlValue: an integer; a list entry by its exact text or value, or
// else by an unambiguous start of its text or a part found in one entry only; a double; on/off
// (also 1/0, yes/no, true/false) for switches and buttons; "f,g,o" for triples. Throws
// std::invalid_argument saying what the control accepts.
std::vector<uint8_t> EncodeSettingValue(const RegisteredControl& control, const std::string& text);

// The control that no host shows but whose number a --set may give (a one-double control of the
// catalogue's hidden table, as "quiet_level_db" or 30): by its id or its symbol; null for any
// other name.
const ControlInfo* FindHiddenSettingControl(const std::string& name);

// A setting resolved against the effect's controls, ready to apply.
struct ResolvedSetting {
  int32_t controlId = 0;
  std::string label;
  std::vector<uint8_t> value;
};

// Resolves every setting before any is applied, so that a mistake stops the run before the
// effect or any audio is touched.
std::vector<ResolvedSetting> ResolveSettings(const std::vector<RegisteredControl>& controls,
                                             const std::vector<ControlSetting>& settings);

// What applying a setting printed: the line that echoes it with the value read back from the
// effect, and, when the effect took another value than the one asked for, a warning that says
// which and why (empty otherwise).
struct AppliedSetting {
  std::string echo;
  std::string warning;
};

// Applies one setting through SetControlValue.
AppliedSetting ApplySetting(HostedEffect& host, const ResolvedSetting& setting);
