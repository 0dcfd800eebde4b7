// The catalogue of the effect's controls as one table of data, binding-neutral: for every
// control its id, label, the form of its value, how a binding shows it (range, button, toggle,
// list, triple), when it is enabled, the settings field it drives and whether presets carry it.
// A binding builds its own records from these entries; defaults come from DefaultSettings.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine_settings.h"

// The form of a control's value, as SetValue and GetValue take and give it.
enum class ValueForm {
  Int,      // one int32_t; for a list control the value of the chosen entry
  Double,   // one double
  Switch,   // one int32_t of a push button or an on/off toggle
  Triple,   // three doubles: frequency, gain in dB, order
  Bands,    // kBandCount doubles: the band gains in dB
  BandInts  // kBandCount int32_t: the bands' nominal frequencies (read only)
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

struct ControlInfo {
  int32_t id = 0;
  const char* label = nullptr;  // null for the history length: HistoryLabel gives it
  ValueForm form = ValueForm::Int;
  Presentation presentation = Presentation::Hidden;
  EnabledRule enabled = EnabledRule::Always;
  double shownMinimum = 0, shownMaximum = 0;      // Range: the range a binding shows
  const char* text1 = nullptr;                    // Button: caption; Toggle: on text
  const char* text2 = nullptr;                    // Toggle: off text
  const ListEntries* entries = nullptr;           // List
  double EngineSettings::*doubleField = nullptr;  // the field of a one-double control, else null
  double lowest = 0, highest = 0;                 // the limits a change of that field is clamped to
  int32_t EngineSettings::*intField = nullptr;    // the field of a one-integer control, else null
  bool inPresets = false;                         // a preset stores and applies it
};

// The controls a host shows, in registration order.
int ShownControlCount();
const ControlInfo& ShownControl(int index);
// Every control with an id, registered or hidden; null for an id the effect does not know.
const ControlInfo* FindControl(int32_t id);

// The label of the history length control at sample rate fs and internal frame size N: its
// useful range, "PSD Est History Len (lo - hi)".
std::string HistoryLabel(int32_t fs, int32_t N);
