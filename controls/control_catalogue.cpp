// The control catalogue's table, and the label of the history length control.
#include "controls/control_catalogue.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/int_conversion.h"

namespace {

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

const char* const kShelvingPositionTexts[] = {"Up-Stream", "Down-Stream", "Bypass"};
const int32_t kShelvingPositionValues[] = {SHELVING_UP_STREAM, SHELVING_DOWN_STREAM,
                                           SHELVING_BYPASS};
const char* const kSmoothingTexts[] = {"96th Octave",  "48th Octave", "24th Octave", "12th Octave",
                                       "Third Octave", "Ocatve",      "Bark Scale",  "None"};
const int32_t kSmoothingValues[] = {96, 48, 24, 12, 3, 1, 100, 0};
const char* const kSpeechModelTexts[] = {"Super-Gaussian (user set)", "Super-Gaussian (Kullback)",
                                         "Super-Gaussian (Gamma Approx)",
                                         "Super-Gaussian (Laplace Approx)", "MAP Model (Rayleigh)"};
const int32_t kSpeechModelValues[] = {MODEL_SG_USER, MODEL_SG_KULLBACK, MODEL_SG_GAMMA,
                                      MODEL_SG_LAPLACE, MODEL_MAP_RAYLEIGH};

const ListEntries kShelvingPositions = {3, kShelvingPositionTexts, kShelvingPositionValues};
const ListEntries kSmoothings = {8, kSmoothingTexts, kSmoothingValues};
const ListEntries kSpeechModels = {5, kSpeechModelTexts, kSpeechModelValues};

using S = EngineSettings;

constexpr ControlInfo Entry(int32_t id, const char* label, ValueForm form,
                            Presentation presentation) {
  ControlInfo info;
  info.id = id;
  info.label = label;
  info.form = form;
  info.presentation = presentation;
  return info;
}
constexpr ControlInfo Button(int32_t id, const char* label, const char* caption) {
  ControlInfo info = Entry(id, label, ValueForm::Switch, Presentation::Button);
  info.text1 = caption;
  return info;
}
constexpr ControlInfo Toggle(int32_t id, const char* label, const char* on, const char* off,
                             int32_t S::*field) {
  ControlInfo info = Entry(id, label, ValueForm::Switch, Presentation::Toggle);
  info.text1 = on;
  info.text2 = off;
  info.intField = field;
  return info;
}
// A one-double control: the range shown, the clamp of a change, and its preset flag.
constexpr ControlInfo Double(int32_t id, const char* label, Presentation presentation,
                             double shownMaximum, double shownMinimum, double S::*field,
                             double lowest, double highest, bool inPresets,
                             EnabledRule enabled = EnabledRule::Always) {
  ControlInfo info = Entry(id, label, ValueForm::Double, presentation);
  info.shownMaximum = shownMaximum;
  info.shownMinimum = shownMinimum;
  info.doubleField = field;
  info.lowest = lowest;
  info.highest = highest;
  info.inPresets = inPresets;
  info.enabled = enabled;
  return info;
}
constexpr ControlInfo Int(int32_t id, const char* label, Presentation presentation,
                          int32_t S::*field, bool inPresets, const ListEntries* entries = nullptr,
                          double shownMaximum = 0, double shownMinimum = 0,
                          EnabledRule enabled = EnabledRule::Always) {
  ControlInfo info = Entry(id, label, ValueForm::Int, presentation);
  info.intField = field;
  info.inPresets = inPresets;
  info.entries = entries;
  info.shownMaximum = shownMaximum;
  info.shownMinimum = shownMinimum;
  info.enabled = enabled;
  return info;
}
constexpr ControlInfo Triple(int32_t id, const char* label) {
  ControlInfo info = Entry(id, label, ValueForm::Triple, Presentation::Triple);
  info.inPresets = true;
  return info;
}

// Registration order. The frame size control (0) is registered as text, the warning, while the
// Korvan host's frame size is not a power of two.
const ControlInfo kRegistered[] = {
    Button(29, "Preset C", "Preset C"),
    Button(28, "Preset B", "Preset B"),
    Button(27, "Preset A [Active]", "Preset A"),
    Button(23, "Algorithm Reset", "Reset"),
    Double(7, "Gain Out [dB]", Presentation::Range, 48, -48, &S::outputGainDb, -48.0, 48.0, true),
    Triple(26, "HP Freq / Gain / Order"),
    Triple(25, "LP Freq / Gain / Order"),
    Int(24, "Shelving Position", Presentation::List, &S::shelvingPosition, true,
        &kShelvingPositions),
    Double(21, "Final IR Time Smooth", Presentation::Range, 1, 0, &S::irTimeSmooth, 0.0, 1.0, true),
    Double(18, "Gain Funct Low Threshold [dB]", Presentation::Range, 0, -200, &S::lowThresholdDb,
           -200.0, 0.0, true),
    Int(19, "Gain Funct Freq Smooth", Presentation::List, &S::gainSmoothing, true, &kSmoothings),
    Double(20, "Gain Funct Time Smooth", Presentation::Range, 1, 0, &S::gainTimeSmooth, 0.0, 1.0,
           true),
    Double(12, "Kaiser Win Param", Presentation::Plain, 0, 0, &S::kaiserParam, 0.0, kUnbounded,
           true),
    // Negative shape values become 0; the range shown has no upper end.
    Double(3, "Super-Gaussian Exp Value (n)", Presentation::Range, DBL_MAX, 0, &S::sgExponent, 0.0,
           kUnbounded, true, EnabledRule::UserSpeechModel),
    Double(2, "Super-Gaussian Linear Val (mu)", Presentation::Range, DBL_MAX, 0, &S::sgLinear, 0.0,
           kUnbounded, true, EnabledRule::UserSpeechModel),
    Int(5, "Speech Model", Presentation::List, &S::speechModel, true, &kSpeechModels),
    Int(14, "PSD In Freq Smooth ", Presentation::List, &S::psdSmoothing, true, &kSmoothings),
    // Limited to 50, although the range shown reaches 100.
    Double(9, "Bias Comp Factor", Presentation::Range, 100, 1, &S::biasFactor, 1.0, 50.0, true,
           EnabledRule::FixedBias),
    Int(4, nullptr, Presentation::Plain, &S::historyLength, true),
    Double(1, "alpha SNR", Presentation::Range, 1, 0, &S::alphaSnr, 0.0, 1.0, true),
    Double(22, "Initial Transient [sec]", Presentation::Range, 20, 0, &S::transientSeconds, 0.0,
           20.0, true),
    Int(0, "Internal FrameSize (pot2)", Presentation::Plain, &S::internalFrameSize, true, nullptr,
        0, 0, EnabledRule::FrameSizeValid),
    Int(13, "Num Channel", Presentation::Range, &S::channelCount, false, nullptr, 64, 2),
    Toggle(8, "Bypass", "ON", "OFF", &S::bypass),
};

// Controls that a binding can set and read but that no host shows.
const ControlInfo kHidden[] = {
    Double(6, nullptr, Presentation::Hidden, 0, 0, &S::cleanPowerSmooth, 0.0, 1.0, false),
    Int(10, nullptr, Presentation::Hidden, &S::fixedBias, false),
    Double(11, nullptr, Presentation::Hidden, 0, 0, &S::biasSmooth, 0.0, 1.0, false,
           EnabledRule::AdaptiveBias),
    Entry(15, nullptr, ValueForm::Bands, Presentation::Hidden),
    Entry(16, nullptr, ValueForm::BandInts, Presentation::Hidden),
    Int(17, nullptr, Presentation::Hidden, &S::bandWeightsOn, false),
};

}  // namespace

int ShownControlCount() {
  return static_cast<int>(sizeof kRegistered / sizeof kRegistered[0]);
}

const ControlInfo& ShownControl(int index) {
  return kRegistered[index];
}

const ControlInfo* FindControl(int32_t id) {
  for (const ControlInfo& info : kRegistered) {
    if (info.id == id) return &info;
  }
  for (const ControlInfo& info : kHidden) {
    if (info.id == id) return &info;
  }
  return nullptr;
}

std::string HistoryLabel(int32_t fs, int32_t N) {
  const double framesPerSecond = static_cast<double>(fs) / N;
  const int32_t lo = TruncateToInt32(std::floor(0.5 * framesPerSecond + 0.5));
  const int32_t hi = TruncateToInt32(std::ceil(1.5 * framesPerSecond + 0.5));
  char label[64];
  std::snprintf(label, sizeof label, "PSD Est History Len (%d - %d)", static_cast<int>(lo),
                static_cast<int>(hi));
  return label;
}
