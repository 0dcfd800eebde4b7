// The catalogue of the 24 controls the host shows, in registration order, and the label of the
// history-length control that follows the sample rate and the internal frame size.
#include <cfloat>

#include "controls/control_records.h"
#include "host/plug_in.h"

namespace {

enum class Info { None, Range, Button, Toggle, Triple, List };

// When a control is registered enabled.
enum class Enabled { Always, UserSpeechModel, FixedBias, FrameSizeValid };

enum class ListKind { None, ShelvingPosition, Smoothing, SpeechModel };

struct ControlEntry {
  int32_t id;
  const char* label;  // null: the history label, formatted at registration
  int32_t valueType;
  Enabled enabled;
  Info info;
  double maximum, minimum;    // Range
  const char *text1, *text2;  // Button caption; Toggle on and off texts
  ListKind list;
};

constexpr ControlEntry Button(int32_t id, const char* label, const char* caption) {
  return {id, label, VT_SWITCH, Enabled::Always, Info::Button,
          0,  0,     caption,   nullptr,         ListKind::None};
}
constexpr ControlEntry Range(int32_t id, const char* label, int32_t type, double maximum,
                             double minimum, Enabled enabled = Enabled::Always) {
  return {id,      label,   type,    enabled, Info::Range,
          maximum, minimum, nullptr, nullptr, ListKind::None};
}
constexpr ControlEntry List(int32_t id, const char* label, ListKind list) {
  return {id, label, VT_INT, Enabled::Always, Info::List, 0, 0, nullptr, nullptr, list};
}
constexpr ControlEntry Plain(int32_t id, const char* label, int32_t type,
                             Enabled enabled = Enabled::Always) {
  return {id, label, type, enabled, Info::None, 0, 0, nullptr, nullptr, ListKind::None};
}
constexpr ControlEntry Triple(int32_t id, const char* label) {
  return {id, label, VT_DOUBLE3, Enabled::Always, Info::Triple,
          0,  0,     nullptr,    nullptr,         ListKind::None};
}
constexpr ControlEntry Toggle(int32_t id, const char* label, const char* on, const char* off) {
  return {id, label, VT_SWITCH, Enabled::Always, Info::Toggle, 0, 0, on, off, ListKind::None};
}

// Registration order. Control 0 is registered as VT_INT or, while the host frame size is not a
// power of two, as VT_TEXT (the warning text).
const ControlEntry kCatalogue[] = {
    Button(29, "Preset C", "Preset C"),
    Button(28, "Preset B", "Preset B"),
    Button(27, "Preset A [Active]", "Preset A"),
    Button(23, "Algorithm Reset", "Reset"),
    Range(7, "Gain Out [dB]", VT_DOUBLE, 48, -48),
    Triple(26, "HP Freq / Gain / Order"),
    Triple(25, "LP Freq / Gain / Order"),
    List(24, "Shelving Position", ListKind::ShelvingPosition),
    Range(21, "Final IR Time Smooth", VT_DOUBLE, 1, 0),
    Range(18, "Gain Funct Low Threshold [dB]", VT_DOUBLE, 0, -200),
    List(19, "Gain Funct Freq Smooth", ListKind::Smoothing),
    Range(20, "Gain Funct Time Smooth", VT_DOUBLE, 1, 0),
    Plain(12, "Kaiser Win Param", VT_DOUBLE),
    Range(3, "Super-Gaussian Exp Value (n)", VT_DOUBLE, DBL_MAX, 0, Enabled::UserSpeechModel),
    Range(2, "Super-Gaussian Linear Val (mu)", VT_DOUBLE, DBL_MAX, 0, Enabled::UserSpeechModel),
    List(5, "Speech Model", ListKind::SpeechModel),
    List(14, "PSD In Freq Smooth ", ListKind::Smoothing),
    Range(9, "Bias Comp Factor", VT_DOUBLE, 100, 1, Enabled::FixedBias),
    Plain(4, nullptr, VT_INT),
    Range(1, "alpha SNR", VT_DOUBLE, 1, 0),
    Range(22, "Initial Transient [sec]", VT_DOUBLE, 20, 0),
    Plain(0, "Internal FrameSize (pot2)", VT_INT, Enabled::FrameSizeValid),
    Range(13, "Num Channel", VT_INT, 64, 2),
    Toggle(8, "Bypass", "ON", "OFF"),
};

// Entry texts, in the order of the value tables that the constructor fills.
const char* const kShelvingPositionTexts[] = {"Up-Stream", "Down-Stream", "Bypass"};
const char* const kSmoothingTexts[] = {"96th Octave",  "48th Octave", "24th Octave", "12th Octave",
                                       "Third Octave", "Ocatve",      "Bark Scale",  "None"};
const char* const kSpeechModelTexts[] = {"Super-Gaussian (user set)", "Super-Gaussian (Kullback)",
                                         "Super-Gaussian (Gamma Approx)",
                                         "Super-Gaussian (Laplace Approx)", "MAP Model (Rayleigh)"};

template <typename T, size_t Count>
constexpr int CountOf(const T (&)[Count]) {
  return static_cast<int>(Count);
}

// The scratch storage of one registration: the host copies what it keeps during the call.
struct Registration {
  ControlRecord record;
  RangeInfo range;
  ButtonInfo button;
  ToggleInfo toggle;
  TripleInfo triple;
  ListInfo list;
  ListEntry entries[8];
};

}  // namespace

void PlugIn::DefineControls() {
  Registration scratch;
  for (const ControlEntry& entry : kCatalogue) {
    bool enabled = true;
    switch (entry.enabled) {
      case Enabled::Always:
        break;
      case Enabled::UserSpeechModel:
        enabled = speechModel == MODEL_SG_USER;
        break;
      case Enabled::FixedBias:
        enabled = fixedBias == 1;
        break;
      case Enabled::FrameSizeValid:
        enabled = frameSizeValid;
        break;
    }
    const int32_t valueType = entry.id == 0 && !frameSizeValid ? VT_TEXT : entry.valueType;
    char historyLabel[kLabelSize];
    const char* label = entry.label;
    if (label == nullptr) {
      FormatHistoryLabel(historyLabel, sampleRate, internalFrameSize);
      label = historyLabel;
    }
    ControlRecord& record = scratch.record;
    BuildControlRecord(record, entry.id, label, valueType, enabled);

    switch (entry.info) {
      case Info::None:
        break;
      case Info::Range:
        BuildRangeInfo(scratch.range, entry.maximum, entry.minimum);
        record.info = &scratch.range;
        break;
      case Info::Button:
        BuildButtonInfo(scratch.button, entry.text1);
        record.info = &scratch.button;
        break;
      case Info::Toggle:
        BuildToggleInfo(scratch.toggle, entry.text1, entry.text2);
        record.info = &scratch.toggle;
        break;
      case Info::Triple:
        BuildTripleInfo(scratch.triple);
        record.info = &scratch.triple;
        break;
      case Info::List:
        switch (entry.list) {
          case ListKind::ShelvingPosition:
            BuildListInfo(scratch.list, scratch.entries, CountOf(kShelvingPositionTexts),
                          kShelvingPositionTexts, shelvingPositionValues);
            break;
          case ListKind::Smoothing:
            BuildListInfo(scratch.list, scratch.entries, CountOf(kSmoothingTexts), kSmoothingTexts,
                          smoothingValues);
            break;
          case ListKind::SpeechModel:
            BuildListInfo(scratch.list, scratch.entries, CountOf(kSpeechModelTexts),
                          kSpeechModelTexts, speechModelValues);
            break;
          case ListKind::None:  // only entries of another kind
            break;
        }
        record.info = &scratch.list;
        break;
    }
    // The host tells push buttons from every other control by the argument a.
    const int32_t addArgument = entry.valueType == VT_SWITCH && entry.info == Info::Button ? 0 : 1;
    CallHost(HOST_ADD_CONTROL, addArgument, reinterpret_cast<intptr_t>(&record));
  }
}

void PlugIn::RefreshHistoryLabel() {
  char label[kLabelSize];
  FormatHistoryLabel(label, sampleRate, internalFrameSize);
  UpdateControlLabel(4, label);
}
