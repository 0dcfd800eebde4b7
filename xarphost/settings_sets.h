// The named settings sets (binding/settings_sets.h) in xarphost: applied to a hosted effect through
// SetControlValue with a line per control, as `process --settings NAME` prints them, and
// described for `xarphost settings`.
//
// Thread safety: ApplySettingsSet uses only the HostedEffect it is given.
#pragma once

#include <cstdint>
#include <string>

#include "binding/settings_sets.h"
#include "xarphost/hosting/hosted_effect.h"

// Applies the set to the effect (binding/settings_application.h). When log is not null, one
// line per control is appended with the value asked for and the value read back, and a line
// starting "warning: " after it when the effect took another value. Throws std::runtime_error
// when the effect reports no internal frame size (the host frame size is not a power of two, so
// the effect does not process at all).
void ApplySettingsSet(HostedEffect& host, const SettingsSet& set, int32_t sampleRate,
                      std::string* log);

// Every set with its description and control values, for `xarphost settings`.
std::string DescribeSettingsSets();
