// Applying a named settings set to an effect, the same way in every binding: the frame size
// first, then the history at the frame size the effect took, then the set's values in their
// order, each through the control's own change (its limits and rebuilds), as a user would set
// them on the effect's panel. A binding gives the four accessors of its controls: through the
// Korvan interface (xarphost), or over a Controls directly (binding/controls_target.h).
#pragma once

#include <cstdint>
#include <vector>

#include "binding/settings_sets.h"

// How a binding sets and reads one control: by id, in the control's value form.
class SettingsTarget {
 public:
  virtual ~SettingsTarget() = default;
  virtual void SetInt(int32_t id, int32_t value) = 0;
  virtual void SetDouble(int32_t id, double value) = 0;
  virtual int32_t GetInt(int32_t id) = 0;
  virtual double GetDouble(int32_t id) = 0;
};

// One control as the set applied it: the value asked for and the value the effect read back
// (they differ where the effect limited it).
struct AppliedValue {
  int32_t controlId = 0;
  double asked = 0;
  double readBack = 0;
};

// Applies the set at sampleRate; returns the frame size, the history and then every value, in
// the order they were applied. Throws std::runtime_error when the effect reports no usable
// internal frame size (a Korvan host frame that is not a power of two: the effect does not
// process at all); nothing after the frame size is applied then.
std::vector<AppliedValue> ApplySettingsSet(SettingsTarget& target, const SettingsSet& set,
                                           int32_t sampleRate);

// The same in two steps: the frame size and the history (which a StreamingEffect takes before
// its engine is allocated, so that the engine is built once at the set's sizes), then the
// values, appended to what the first step returned.
std::vector<AppliedValue> ApplySettingsSetSizes(SettingsTarget& target, const SettingsSet& set,
                                                int32_t sampleRate);
void ApplySettingsSetValues(SettingsTarget& target, const SettingsSet& set,
                            std::vector<AppliedValue>& applied);
