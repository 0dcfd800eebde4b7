// The control catalogue's table, and the label of the history length control.
#include "controls/control_catalogue.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

#include "dsp/shelving_design.h"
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

// Every gain in dB a control takes (output, shelves, bands) is held to +-48 dB.
constexpr double kGainLimitDb = 48.0;

// A shelving triple: frequency from 1 Hz to half the rate less 1 Hz, gain and order.
const TripleComponent kHighShelf[] = {{"hp_freq", 1.0, 0.0, true, false},
                                      {"hp_gain", -kGainLimitDb, kGainLimitDb, false, false},
                                      {"hp_order", 1.0, kMaxShelfOrder, false, true}};
const TripleComponent kLowShelf[] = {{"lp_freq", 1.0, 0.0, true, false},
                                     {"lp_gain", -kGainLimitDb, kGainLimitDb, false, false},
                                     {"lp_order", 1.0, kMaxShelfOrder, false, true}};

constexpr ControlInfo Entry(int32_t id, const char* label, const char* symbol, ValueForm form,
                            Presentation presentation) {
  ControlInfo info;
  info.id = id;
  info.label = label;
  info.symbol = symbol;
  info.form = form;
  info.presentation = presentation;
  return info;
}
constexpr ControlInfo Button(int32_t id, const char* label, const char* symbol,
                             const char* caption) {
  ControlInfo info = Entry(id, label, symbol, ValueForm::Switch, Presentation::Button);
  info.text1 = caption;
  info.highest = 1;
  info.rebuilds = true;  // the reset and the presets
  return info;
}
constexpr ControlInfo Toggle(int32_t id, const char* label, const char* symbol, const char* on,
                             const char* off, int32_t S::*field) {
  ControlInfo info = Entry(id, label, symbol, ValueForm::Switch, Presentation::Toggle);
  info.text1 = on;
  info.text2 = off;
  info.intField = field;
  info.highest = 1;
  return info;
}
// A one-double control: the range shown, the clamp of a change, and its preset flag.
constexpr ControlInfo Double(int32_t id, const char* label, const char* symbol,
                             Presentation presentation, double shownMaximum, double shownMinimum,
                             double S::*field, double lowest, double highest, bool inPresets,
                             EnabledRule enabled = EnabledRule::Always) {
  ControlInfo info = Entry(id, label, symbol, ValueForm::Double, presentation);
  info.shownMaximum = shownMaximum;
  info.shownMinimum = shownMinimum;
  info.doubleField = field;
  info.lowest = lowest;
  info.highest = highest;
  info.inPresets = inPresets;
  info.enabled = enabled;
  return info;
}
// A size of the engine: a change builds its buffers again.
constexpr ControlInfo Size(ControlInfo info) {
  info.rebuilds = true;
  return info;
}
// A one-integer control: its limits, and its entries when it is a list.
constexpr ControlInfo Int(int32_t id, const char* label, const char* symbol,
                          Presentation presentation, int32_t S::*field, bool inPresets,
                          double lowest, double highest, const ListEntries* entries = nullptr,
                          double shownMaximum = 0, double shownMinimum = 0,
                          EnabledRule enabled = EnabledRule::Always) {
  ControlInfo info = Entry(id, label, symbol, ValueForm::Int, presentation);
  info.intField = field;
  info.inPresets = inPresets;
  info.lowest = lowest;
  info.highest = highest;
  info.entries = entries;
  info.shownMaximum = shownMaximum;
  info.shownMinimum = shownMinimum;
  info.enabled = enabled;
  return info;
}
constexpr ControlInfo List(int32_t id, const char* label, const char* symbol, int32_t S::*field,
                           const ListEntries* entries) {
  return Int(id, label, symbol, Presentation::List, field, true, 0, 0, entries);
}
constexpr ControlInfo Triple(int32_t id, const char* label, const char* symbol,
                             const TripleComponent* components) {
  ControlInfo info = Entry(id, label, symbol, ValueForm::Triple, Presentation::Triple);
  info.components = components;
  info.inPresets = true;
  return info;
}

// Registration order. The frame size control (0) is registered as text, the warning, while the
// Korvan host's frame size is not a power of two.
const ControlInfo kRegistered[] = {
    Button(29, "Preset C", "preset_c", "Preset C"),
    Button(28, "Preset B", "preset_b", "Preset B"),
    Button(27, "Preset A [Active]", "preset_a", "Preset A"),
    Button(23, "Algorithm Reset", "algorithm_reset", "Reset"),
    Double(7, "Gain Out [dB]", "gain_out_db", Presentation::Range, 48, -48, &S::outputGainDb,
           -kGainLimitDb, kGainLimitDb, true),
    Triple(26, "HP Freq / Gain / Order", "hp_freq_gain_order", kHighShelf),
    Triple(25, "LP Freq / Gain / Order", "lp_freq_gain_order", kLowShelf),
    List(24, "Shelving Position", "shelving_position", &S::shelvingPosition, &kShelvingPositions),
    Double(21, "Final IR Time Smooth", "final_ir_time_smooth", Presentation::Range, 1, 0,
           &S::irTimeSmooth, 0.0, 1.0, true),
    Double(18, "Gain Funct Low Threshold [dB]", "gain_funct_low_threshold_db", Presentation::Range,
           0, -200, &S::lowThresholdDb, -200.0, 0.0, true),
    List(19, "Gain Funct Freq Smooth", "gain_funct_freq_smooth", &S::gainSmoothing, &kSmoothings),
    Double(20, "Gain Funct Time Smooth", "gain_funct_time_smooth", Presentation::Range, 1, 0,
           &S::gainTimeSmooth, 0.0, 1.0, true),
    Double(12, "Kaiser Win Param", "kaiser_win_param", Presentation::Plain, 0, 0, &S::kaiserParam,
           0.0, kUnbounded, true),
    // Negative shape values become 0; the range shown has no upper end.
    Double(3, "Super-Gaussian Exp Value (n)", "super_gaussian_exp_value_n", Presentation::Range,
           DBL_MAX, 0, &S::sgExponent, 0.0, kUnbounded, true, EnabledRule::UserSpeechModel),
    Double(2, "Super-Gaussian Linear Val (mu)", "super_gaussian_linear_val_mu", Presentation::Range,
           DBL_MAX, 0, &S::sgLinear, 0.0, kUnbounded, true, EnabledRule::UserSpeechModel),
    List(5, "Speech Model", "speech_model", &S::speechModel, &kSpeechModels),
    List(14, "PSD In Freq Smooth ", "psd_in_freq_smooth", &S::psdSmoothing, &kSmoothings),
    // Limited to 50, although the range shown reaches 100.
    Double(9, "Bias Comp Factor", "bias_comp_factor", Presentation::Range, 100, 1, &S::biasFactor,
           1.0, 50.0, true, EnabledRule::FixedBias),
    Size(Int(4, nullptr, "psd_est_history_len", Presentation::Plain, &S::historyLength, true,
             kMinHistory, kMaxHistory)),
    Double(1, "alpha SNR", "alpha_snr", Presentation::Range, 1, 0, &S::alphaSnr, 0.0, 1.0, true),
    Double(22, "Initial Transient [sec]", "initial_transient_sec", Presentation::Range, 20, 0,
           &S::transientSeconds, 0.0, 20.0, true),
    // A request is also limited to the binding's frame and rounded up to a power of two.
    Size(Int(0, "Internal FrameSize (pot2)", "internal_framesize_pot2", Presentation::Plain,
             &S::internalFrameSize, true, kMinFrameSize, kMaxFrameSize, nullptr, 0, 0,
             EnabledRule::FrameSizeValid)),
    Size(Int(13, "Num Channel", "num_channel", Presentation::Range, &S::channelCount, false,
             kMinChannels, kMaxChannels, nullptr, 64, 2)),
    Toggle(8, "Bypass", "bypass", "ON", "OFF", &S::bypass),
};

// Controls that a binding can set and read but that no host shows.
const ControlInfo kHidden[] = {
    Double(6, nullptr, "clean_power_smooth", Presentation::Hidden, 0, 0, &S::cleanPowerSmooth, 0.0,
           1.0, false),
    Int(10, nullptr, "fixed_bias", Presentation::Hidden, &S::fixedBias, false, 0, 1),
    Double(11, nullptr, "bias_smooth", Presentation::Hidden, 0, 0, &S::biasSmooth, 0.0, 1.0, false,
           EnabledRule::AdaptiveBias),
    [] {
      ControlInfo bands =
          Entry(15, nullptr, "band_gains_db", ValueForm::Bands, Presentation::Hidden);
      bands.lowest = -kGainLimitDb;
      bands.highest = kGainLimitDb;
      return bands;
    }(),
    Entry(16, nullptr, "band_nominal_freqs", ValueForm::BandInts, Presentation::Hidden),
    Int(17, nullptr, "band_weights_on", Presentation::Hidden, &S::bandWeightsOn, false, 0, 1),
};

}  // namespace

int ShownControlCount() {
  return static_cast<int>(sizeof kRegistered / sizeof kRegistered[0]);
}

const ControlInfo& ShownControl(int index) {
  return kRegistered[index];
}

int HiddenControlCount() {
  return static_cast<int>(sizeof kHidden / sizeof kHidden[0]);
}

const ControlInfo& HiddenControl(int index) {
  return kHidden[index];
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

const ControlInfo* FindControlBySymbol(const std::string& symbol, int* component) {
  for (const ControlInfo* table : {&kRegistered[0], &kHidden[0]}) {
    const int count = table == kRegistered ? ShownControlCount() : HiddenControlCount();
    for (int i = 0; i < count; ++i) {
      const ControlInfo& info = table[i];
      if (symbol == info.symbol) {
        if (component != nullptr) *component = -1;
        return &info;
      }
      for (int k = 0; info.components != nullptr && k < 3; ++k) {
        if (symbol != info.components[k].symbol) continue;
        if (component != nullptr) *component = k;
        return &info;
      }
    }
  }
  return nullptr;
}

bool ChangeRebuilds(const ControlInfo& control, int component) {
  if (control.components == nullptr) return control.rebuilds;
  if (component >= 0 && component <= 2) return control.components[component].rebuilds;
  return control.components[0].rebuilds || control.components[1].rebuilds ||
         control.components[2].rebuilds;
}

ValueLimits LimitsOf(const ControlInfo& control, int component, int32_t sampleRate) {
  if (control.components == nullptr || component < 0 || component > 2)
    return {control.lowest, control.highest};
  const TripleComponent& value = control.components[component];
  if (!value.belowHalfRate) return {value.lowest, value.highest};
  // Below 4 Hz of rate the lower limit wins, as the change applies it last.
  return {value.lowest, std::max(sampleRate / 2.0 - 1.0, value.lowest)};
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
