// The port values of a named settings set (binding/settings_sets.h): the values of the effect's
// own settings, with the set's frame size and history as the by-rate choice of that set and each
// of its control values on the port of its control. They are the plug-in's presets and, for
// the starting set, its ports' defaults.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lv2/effect_settings.h"

// The set that the ports start from, in the description's defaults and in a new instance:
// speech. The effect's own defaults harm speech (they lag every word and lose its level), and
// no saved LV2 project relies on them, since a host keeps every port's value with its project;
// the "defaults" preset still gives them.
constexpr const char* kStartSettingsSet = "speech";

// The index of the start set among SettingsSets().
size_t StartSetIndex();

// The port of a set's value for controlId (a number, list or toggle port), or -1 when no port
// carries that control.
int SetValuePort(int32_t controlId);

// own with the values of SettingsSets()[setIndex]; a value whose control has no port is left
// out (ttl_generator refuses such a set unless the plug-in's state carries it).
PortValues SetPortValues(const PortValues& own, size_t setIndex);

// Whether the plug-in's state carries a set's value for controlId (a setting that no port has:
// the quiet level, the low bands' bias).
bool SetValueInState(int32_t controlId);

// own with those values of SettingsSets()[setIndex] that the state carries.
HiddenSettings SetHiddenValues(const HiddenSettings& own, size_t setIndex);
