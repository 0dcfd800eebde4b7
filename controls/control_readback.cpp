// GetValue and the other readings of a control: its value in the form of its value type, its
// number, whether it is enabled and its label.
#include <cmath>
#include <cstring>
#include <limits>

#include "controls/control_values.h"
#include "controls/controls.h"

namespace {

// Uses the layout SetShelf reads, 24 bytes in all; the integer order is widened to a double so
// that the three components share one type.
void WriteShelf(void* value, const ShelfSettings& shelf) {
  WriteDouble(value, shelf.frequency, 0);
  WriteDouble(value, shelf.gainDb, 1);
  WriteDouble(value, static_cast<double>(shelf.order), 2);
}

}  // namespace

// No length is passed, so the buffer must hold the control's whole form: 4 bytes for an integer, 8
// for a double, 24 for a triple. Controls with a field pointer in the catalogue are answered
// first, and the switch serves those whose value lies elsewhere or has several parts.
int32_t Controls::GetValue(int32_t id, void* value) const {
  if (value == nullptr) return 0;
  const EngineSettings& s = engine_.settings;
  const ControlInfo* control = FindControl(id);
  if (control != nullptr && control->doubleField != nullptr) {
    WriteDouble(value, s.*control->doubleField);
    return 1;
  }
  if (control != nullptr && control->intField != nullptr) {
    WriteInt(value, s.*control->intField);
    return 1;
  }
  switch (id) {
    case 15:
      // The size is taken from the member itself, which must stay an array for all the gains to be
      // copied.
      std::memcpy(value, s.bandGainsDb, sizeof s.bandGainsDb);
      return 1;
    case 16:
      std::memcpy(value, engine_.bandNominalFreqs, sizeof engine_.bandNominalFreqs);
      return 1;
    case 32:
      // A double holds whole numbers exactly up to 2^53.
      WriteDouble(value, static_cast<double>(engine_.limitedChannelFrames));
      return 1;
    case 33:
      WriteDouble(value, static_cast<double>(engine_.gainChannelFrames));
      return 1;
    case 25:
      WriteShelf(value, s.lpShelf);
      return 1;
    case 26:
      WriteShelf(value, s.hpShelf);
      return 1;
    default:  // 23, 27, 28, 29: push buttons have no value
      return 0;
  }
}

double Controls::Number(int32_t id) const {
  const ControlInfo* control = FindControl(id);
  if (control == nullptr) return std::numeric_limits<double>::quiet_NaN();
  if (control->doubleField != nullptr) return engine_.settings.*control->doubleField;
  if (control->intField != nullptr) return engine_.settings.*control->intField;
  // Counts have no field in the settings, as the engine keeps them, so they are read through
  // GetValue.
  if (control->form == ValueForm::Count) {
    double count = 0;
    GetValue(id, &count);
    return count;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// Evaluates the rule from the current settings at each call. The conditions must match what
// SetSpeechModel and SetFixedBias report, or a binding that asks and one that listens would
// disagree.
bool Controls::Enabled(int32_t id) const {
  const ControlInfo* control = FindControl(id);
  if (control == nullptr) return false;
  switch (control->enabled) {
    case EnabledRule::Always:
      return true;
    case EnabledRule::UserSpeechModel:
      return engine_.settings.speechModel == MODEL_SG_USER;
    case EnabledRule::FixedBias:
      return engine_.settings.fixedBias == 1;
    case EnabledRule::AdaptiveBias:
      return engine_.settings.fixedBias != 1;
    case EnabledRule::FrameSizeValid:
      return frameSizeValid;
  }
  // Reached only if the rule holds a value outside the enumeration.
  return true;
}

std::string Controls::Label(int32_t id) const {
  const ControlInfo* control = FindControl(id);
  if (control == nullptr) return std::string();
  if (id == 4) return HistoryLabel(engine_.settings.sampleRate, engine_.settings.internalFrameSize);
  // The label depends on which preset is active: with activePreset 1, id 28 gives "Preset B
  // [Active]" and ids 27 and 29 their bare names.
  if (id >= 27 && id <= 29) {
    const char* const labels[kPresetCount] = {"Preset A", "Preset B", "Preset C"};
    std::string label = labels[id - 27];
    if (id - 27 == activePreset) label += " [Active]";
    return label;
  }
  // Building a std::string from a null pointer is undefined, so a control without a label gives an
  // empty string.
  return control->label != nullptr ? control->label : std::string();
}
