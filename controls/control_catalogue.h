// The catalogue of the effect's controls as one table of data, binding-neutral: for every
// control its id, label, symbol, the form of its value, how a binding shows it (range, button,
// toggle, list, triple), when it is enabled, the settings field it drives, the limits a change
// is held to and whether presets carry it. A binding builds its own records from these entries
// and names and checks controls by them; defaults come from DefaultSettings.
//
// Each control (and each value of a triple) says what it does in one line (description).
//
// Symbols are the labels in snake_case ("Gain Out [dB]" is gain_out_db), the names a binding
// gives its controls where a label will not do (LV2 port symbols, Python keywords); each value of
// a triple has its own (hp_freq, hp_gain, hp_order).
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine_settings.h"

// The form of a control's value, as SetValue and GetValue take and give it.
enum class ValueForm {
  Int,       // one int32_t; for a list control the value of the chosen entry
  Double,    // one double
  Switch,    // one int32_t of a push button or an on/off toggle
  Triple,    // three doubles: frequency, gain in dB, order
  Bands,     // kBandCount doubles: the band gains in dB
  BandInts,  // kBandCount int32_t: the bands' nominal frequencies (read only)
  Count      // one double holding a count the effect keeps (read only)
};

// How a binding shows a control.
enum class Presentation { Hidden, Plain, Range, Button, Toggle, Triple, List };

// When a control is enabled.
enum class EnabledRule { Always, UserSpeechModel, FixedBias, AdaptiveBias, FrameSizeValid };

// The entries of a list control: texts[i] stands for values[i].
struct ListEntries {
  int count;
  const char* const* texts;
  const int32_t* values;
};

// One value of a triple: its symbol, what it does, and the limits a change holds it to.
struct TripleComponent {
  const char* symbol;
  const char* description;
  double lowest, highest;
  bool belowHalfRate;  // the upper limit is half the sample rate less 1 Hz instead of highest
  bool rebuilds;       // a change may build engine parts again (the order: the sections)
};

struct ControlInfo {
  int32_t id = 0;
  const char* label = nullptr;  // null for the history length: HistoryLabel gives it
  const char* symbol = nullptr;
  // What the control does, in one line: the tooltip a binding shows (an LV2 port's comment).
  const char* description = nullptr;
  ValueForm form = ValueForm::Int;
  Presentation presentation = Presentation::Hidden;
  EnabledRule enabled = EnabledRule::Always;
  double shownMinimum = 0, shownMaximum = 0;      // Range: the range a binding shows
  const char* text1 = nullptr;                    // Button: caption; Toggle: on text
  const char* text2 = nullptr;                    // Toggle: off text
  const ListEntries* entries = nullptr;           // List
  const TripleComponent* components = nullptr;    // Triple: frequency, gain and order
  double EngineSettings::*doubleField = nullptr;  // the field of a one-double control, else null
  int32_t EngineSettings::*intField = nullptr;    // the field of a one-integer control, else null
  // The limits a change is held to: of a one-double control (clamped), of a one-integer control
  // (clamped for the sizes; the switches take 0 and 1, and the effect stores other values as they
  // come), of each band gain; a list control takes the values of its entries.
  double lowest = 0, highest = 0;
  bool inPresets = false;  // a preset stores and applies it
  // A change builds engine buffers again or restarts the estimates (the sizes, the reset, the
  // presets, which apply sizes): a streaming binding makes it between streams only.
  bool rebuilds = false;
};

// The controls a host shows, in registration order.
int ShownControlCount();
const ControlInfo& ShownControl(int index);
// Every control with an id, registered or hidden; null for an id the effect does not know.
const ControlInfo* FindControl(int32_t id);
// The hidden controls: set and read by id, never shown.
int HiddenControlCount();
const ControlInfo& HiddenControl(int index);
// The control of that symbol, or null; a triple's value symbols give the triple (component, when
// not null, receives which value: 0 frequency, 1 gain, 2 order; -1 for the whole triple).
const ControlInfo* FindControlBySymbol(const std::string& symbol, int* component = nullptr);

// Whether a change of the control (component: which value of a triple, -1 the whole) may build
// engine parts again.
bool ChangeRebuilds(const ControlInfo& control, int component);

// The limits of a control's value (component: which value of a triple) at sampleRate.
struct ValueLimits {
  double lowest, highest;
};
ValueLimits LimitsOf(const ControlInfo& control, int component, int32_t sampleRate);

// The label of the history length control at sample rate fs and internal frame size N: its
// useful range, "PSD Est History Len (lo - hi)".
std::string HistoryLabel(int32_t fs, int32_t N);
