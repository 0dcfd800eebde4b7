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

// Upper limit of the controls held from below but open above: the Kaiser parameter and the two
// super-Gaussian shape values. LimitsOf hands it out unchanged, so a caller that prints the range
// or scales by it must cope with infinity.
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// Text i belongs to value i of the array that follows, here and in the two lists below. An entry
// added, removed or moved in one array needs the same change in the other.
const char* const kShelvingPositionTexts[] = {"Up-Stream", "Down-Stream", "Bypass"};
const int32_t kShelvingPositionValues[] = {SHELVING_UP_STREAM, SHELVING_DOWN_STREAM,
                                           SHELVING_BYPASS};
// These entries serve two controls, 19 (the gain) and 14 (the noise estimate's input), so an edit
// here shows in both lists.
const char* const kSmoothingTexts[] = {"96th Octave",  "48th Octave", "24th Octave", "12th Octave",
                                       "Third Octave", "Ocatve",      "Bark Scale",  "None"};
// A setting holds one of these values, not the position in the list: "Third Octave" is entry 4 but
// is stored as 3, and "Bark Scale" is entry 6 but is stored as 100, which is what AlgorithmReset
// gives to controls 19 and 14.
const int32_t kSmoothingValues[] = {96, 48, 24, 12, 3, 1, 100, 0};
// The first entry is the one that goes with EnabledRule::UserSpeechModel on controls 2 and 3, the
// shape values.
const char* const kSpeechModelTexts[] = {"Super-Gaussian (user set)", "Super-Gaussian (Kullback)",
                                         "Super-Gaussian (Gamma Approx)",
                                         "Super-Gaussian (Laplace Approx)", "MAP Model (Rayleigh)"};
// Same order as the texts above. The settings sets write these as plain numbers (control 5 gets 4
// for the Rayleigh model and 2 for the Gamma approximation), so renumbering the enumerators would
// change what a set selects.
const int32_t kSpeechModelValues[] = {MODEL_SG_USER, MODEL_SG_KULLBACK, MODEL_SG_GAMMA,
                                      MODEL_SG_LAPLACE, MODEL_MAP_RAYLEIGH};

// The counts are written by hand and must equal the length of both arrays: 3 positions here, then
// 8 smoothings and 5 speech models. Too large a count would make a reader of the list run past the
// arrays.
const ListEntries kShelvingPositions = {3, kShelvingPositionTexts, kShelvingPositionValues};
const ListEntries kSmoothings = {8, kSmoothingTexts, kSmoothingValues};
const ListEntries kSpeechModels = {5, kSpeechModelTexts, kSpeechModelValues};

using S = EngineSettings;

// Every gain in dB a control takes (output, shelves, bands) is held to +-48 dB.
constexpr double kGainLimitDb = 48.0;

// A shelving triple: frequency from 1 Hz to half the rate less 1 Hz, gain and order.
const TripleComponent kHighShelf[] = {
    {"hp_freq", "corner frequency of the high shelving filter", 1.0, 0.0, true, false},
    {"hp_gain", "gain of the high shelving filter above its corner; 0 dB changes nothing",
     -kGainLimitDb, kGainLimitDb, false, false},
    {"hp_order", "order of the high shelving filter: higher turns more steeply", 1.0,
     kMaxShelfOrder, false, true}};
// Same layout as the high shelf. The 0.0 given as the frequency's highest value is a placeholder:
// its belowHalfRate flag makes LimitsOf work out the upper limit from the sample rate. The last
// flag marks the order, alone of the three, as a change that rebuilds the engine.
const TripleComponent kLowShelf[] = {
    {"lp_freq", "corner frequency of the low shelving filter", 1.0, 0.0, true, false},
    {"lp_gain", "gain of the low shelving filter below its corner; 0 dB changes nothing",
     -kGainLimitDb, kGainLimitDb, false, false},
    {"lp_order", "order of the low shelving filter: higher turns more steeply", 1.0, kMaxShelfOrder,
     false, true}};

// The common start of the table's entries: the other builders call it directly or through one
// another, then fill in what their form needs. A field that no builder sets keeps the default of
// ControlInfo. The label may be null, as for the hidden controls and for control 4, whose text
// depends on rate and frame size (HistoryLabel).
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
// A press is the value 1 of a switch. No settings field is attached, since a button stands for an
// action and not for one stored value.
constexpr ControlInfo Button(int32_t id, const char* label, const char* symbol,
                             const char* caption) {
  ControlInfo info = Entry(id, label, symbol, ValueForm::Switch, Presentation::Button);
  info.text1 = caption;
  info.highest = 1;
  // AlgorithmReset, for one, sets the frame size and the history length, so a streaming binding
  // may press such a button between streams only and must call Start() afterwards.
  info.rebuilds = true;  // the reset and the presets
  return info;
}
// The caption for on comes before the one for off, and they land in text1 and text2 in that order.
// Unlike Double and Int, this builder takes no preset flag and leaves inPresets at its default.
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
  // Mind the argument order: the range shown comes maximum first, the limits come lowest first.
  // "Bias Comp Factor" passes 100, 1 and then 1.0, 50.0, so it shows 1 to 100 but takes 1 to 50.
  // Swapping a pair still compiles.
  info.shownMaximum = shownMaximum;
  info.shownMinimum = shownMinimum;
  // A pointer to a member of EngineSettings, not to a value: the table belongs to no engine, and
  // the same entry serves the settings of every engine in the process.
  info.doubleField = field;
  info.lowest = lowest;
  info.highest = highest;
  info.inPresets = inPresets;
  info.enabled = enabled;
  return info;
}
// The entry with the line that says what it does.
constexpr ControlInfo Described(ControlInfo info, const char* description) {
  // Works on its own copy and returns it, so the wrappers can be nested in either order:
  // Described(Size(...)) gives the same entry as Size(Described(...)).
  info.description = description;
  return info;
}
// A size of the engine: a change builds its buffers again.
constexpr ControlInfo Size(ControlInfo info) {
  // Used for the frame size, the history length and the channel count. Buttons set the flag
  // themselves, and a triple carries it per component.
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
  // The integer counterpart of doubleField. An entry has at most one of the two set, and its form
  // tells which one to use.
  info.intField = field;
  info.inPresets = inPresets;
  info.lowest = lowest;
  info.highest = highest;
  // Null for a plain number. The range shown comes after it in the arguments and defaults to 0, 0,
  // which the lists and most of the plain integers leave as it is.
  info.entries = entries;
  info.shownMaximum = shownMaximum;
  info.shownMinimum = shownMinimum;
  info.enabled = enabled;
  return info;
}
constexpr ControlInfo List(int32_t id, const char* label, const char* symbol, int32_t S::*field,
                           const ListEntries* entries) {
  // The limits 0, 0 are no range: what a list takes is given by its entries. LimitsOf returns 0 to
  // 0 for "Gain Funct Freq Smooth" although its values go up to 100, so code that checks a list
  // value must look in entries instead. Every list is part of the presets.
  return Int(id, label, symbol, Presentation::List, field, true, 0, 0, entries);
}
constexpr ControlInfo Triple(int32_t id, const char* label, const char* symbol,
                             const TripleComponent* components) {
  ControlInfo info = Entry(id, label, symbol, ValueForm::Triple, Presentation::Triple);
  // Must point to exactly three components with static lifetime: the lookups below read indices 0
  // to 2 without a count, and the entry keeps the pointer.
  info.components = components;
  // The entry's own limits and rebuilds flag stay at their defaults. LimitsOf and ChangeRebuilds
  // take them from the components.
  info.inPresets = true;
  return info;
}

// Registration order. The frame size control (0) is registered as text, the warning, while the
// Korvan host's frame size is not a power of two.
const ControlInfo kRegistered[] = {
    Described(Button(29, "Preset C", "preset_c", "Preset C"),
              "switches to preset C; the running settings stay in the preset left"),
    Described(Button(28, "Preset B", "preset_b", "Preset B"),
              "switches to preset B; the running settings stay in the preset left"),
    Described(Button(27, "Preset A [Active]", "preset_a", "Preset A"),
              "switches to preset A; the running settings stay in the preset left"),
    Described(
        Button(23, "Algorithm Reset", "algorithm_reset", "Reset"),
        "sets the algorithm controls to the effect's reset values and restarts the estimates"),
    Described(Double(7, "Gain Out [dB]", "gain_out_db", Presentation::Range, 48, -48,
                     &S::outputGainDb, -kGainLimitDb, kGainLimitDb, true),
              "output gain; after a start it rises smoothly to the target, a lower value applies "
              "at once"),
    Described(Triple(26, "HP Freq / Gain / Order", "hp_freq_gain_order", kHighShelf),
              "high shelving filter: corner frequency, gain and order (0 dB changes nothing)"),
    Described(Triple(25, "LP Freq / Gain / Order", "lp_freq_gain_order", kLowShelf),
              "low shelving filter: corner frequency, gain and order (0 dB changes nothing)"),
    Described(List(24, "Shelving Position", "shelving_position", &S::shelvingPosition,
                   &kShelvingPositions),
              "where the shelving filters act: on the input (Up-Stream), on the output "
              "(Down-Stream) or nowhere"),
    Described(Double(21, "Final IR Time Smooth", "final_ir_time_smooth", Presentation::Range, 1, 0,
                     &S::irTimeSmooth, 0.0, 1.0, true),
              "smoothing of the final filter from frame to frame; 1 freezes it"),
    Described(Double(18, "Gain Funct Low Threshold [dB]", "gain_funct_low_threshold_db",
                     Presentation::Range, 0, -200, &S::lowThresholdDb, -200.0, 0.0, true),
              "the gain floor: the most that any frequency is attenuated; 0 dB never attenuates"),
    Described(List(19, "Gain Funct Freq Smooth", "gain_funct_freq_smooth", &S::gainSmoothing,
                   &kSmoothings),
              "smoothing of the gain over frequency"),
    Described(Double(20, "Gain Funct Time Smooth", "gain_funct_time_smooth", Presentation::Range, 1,
                     0, &S::gainTimeSmooth, 0.0, 1.0, true),
              "smoothing of the gain from frame to frame: higher is steadier but lags speech; 1 "
              "freezes it"),
    Described(Double(12, "Kaiser Win Param", "kaiser_win_param", Presentation::Plain, 0, 0,
                     &S::kaiserParam, 0.0, kUnbounded, true),
              "taper of the filter's impulse response: higher blurs the gain over frequency; 0 "
              "leaves it untapered"),
    // Negative shape values become 0; the range shown has no upper end.
    Described(
        Double(3, "Super-Gaussian Exp Value (n)", "super_gaussian_exp_value_n", Presentation::Range,
               DBL_MAX, 0, &S::sgExponent, 0.0, kUnbounded, true, EnabledRule::UserSpeechModel),
        "shape exponent of the super-Gaussian speech model, with \"Super-Gaussian (user set)\""),
    Described(
        Double(2, "Super-Gaussian Linear Val (mu)", "super_gaussian_linear_val_mu",
               Presentation::Range, DBL_MAX, 0, &S::sgLinear, 0.0, kUnbounded, true,
               EnabledRule::UserSpeechModel),
        "shape factor of the super-Gaussian speech model, with \"Super-Gaussian (user set)\""),
    Described(
        List(5, "Speech Model", "speech_model", &S::speechModel, &kSpeechModels),
        "how speech amplitudes are modelled: a super-Gaussian shape or the Rayleigh (MAP) model"),
    Described(List(14, "PSD In Freq Smooth ", "psd_in_freq_smooth", &S::psdSmoothing, &kSmoothings),
              "smoothing over frequency of the power spectrum that the noise estimate tracks"),
    // Limited to 50, although the range shown reaches 100.
    Described(Double(9, "Bias Comp Factor", "bias_comp_factor", Presentation::Range, 100, 1,
                     &S::biasFactor, 1.0, 50.0, true, EnabledRule::FixedBias),
              "how many times the tracked minimum the noise is taken to be: higher removes more "
              "noise and speech"),
    Described(
        Size(Int(4, nullptr, "psd_est_history_len", Presentation::Plain, &S::historyLength, true,
                 kMinHistory, kMaxHistory)),
        "frames over which the noise estimate looks for the minimum (0.5 s to 1.5 s of frames)"),
    Described(Double(1, "alpha SNR", "alpha_snr", Presentation::Range, 1, 0, &S::alphaSnr, 0.0, 1.0,
                     true),
              "weight of the last frame in the a-priori SNR: higher is smoother, with fewer "
              "musical tones, but lags"),
    Described(Double(22, "Initial Transient [sec]", "initial_transient_sec", Presentation::Range,
                     20, 0, &S::transientSeconds, 0.0, 20.0, true),
              "time after a start or reset in which the noise estimate learns quickly and the gain "
              "is not smoothed"),
    // A request is also limited to the binding's frame and rounded up to a power of two.
    Described(
        Size(Int(0, "Internal FrameSize (pot2)", "internal_framesize_pot2", Presentation::Plain,
                 &S::internalFrameSize, true, kMinFrameSize, kMaxFrameSize, nullptr, 0, 0,
                 EnabledRule::FrameSizeValid)),
        "the internal frame N, a power of two: frequency resolution, latency and response time"),
    Described(Size(Int(13, "Num Channel", "num_channel", Presentation::Range, &S::channelCount,
                       false, kMinChannels, kMaxChannels, nullptr, 64, 2)),
              "channels (microphones) the effect processes"),
    Described(Toggle(8, "Bypass", "bypass", "ON", "OFF", &S::bypass),
              "passes the input through without the noise filter, at unity gain (the shelving "
              "filters still act)"),
};

// Controls that a binding can set and read but that no host shows.
const ControlInfo kHidden[] = {
    Described(Double(6, nullptr, "clean_power_smooth", Presentation::Hidden, 0, 0,
                     &S::cleanPowerSmooth, 0.0, 1.0, false),
              "smoothing of the clean speech power from frame to frame"),
    Described(
        Int(10, nullptr, "fixed_bias", Presentation::Hidden, &S::fixedBias, false, 0, 1),
        "1: the noise is the tracked minimum times \"Bias Comp Factor\"; 0: an adaptive bias"),
    Described(Double(11, nullptr, "bias_smooth", Presentation::Hidden, 0, 0, &S::biasSmooth, 0.0,
                     1.0, false, EnabledRule::AdaptiveBias),
              "smoothing of the adaptive bias from frame to frame"),
    [] {
      // Built in a lambda because no builder covers a form with limits but no single settings
      // field. The limits hold for each band's gain.
      ControlInfo bands =
          Entry(15, nullptr, "band_gains_db", ValueForm::Bands, Presentation::Hidden);
      bands.description = "gain in dB of each band, with band weighting on";
      bands.lowest = -kGainLimitDb;
      bands.highest = kGainLimitDb;
      return bands;
    }(),
    Described(Entry(16, nullptr, "band_nominal_freqs", ValueForm::BandInts, Presentation::Hidden),
              "the bands' nominal frequencies in Hz (read only)"),
    Described(
        Int(17, nullptr, "band_weights_on", Presentation::Hidden, &S::bandWeightsOn, false, 0, 1),
        "1 applies the band gains"),
    // The level in dB of full scale below which a frame is quiet (not analysed), and the low
    // bands' bias factor (dsp/low_band_bias.h): settings of the named sets that the Korvan panel
    // has no control for. Neither is in the presets or the saved state, whose layout is fixed.
    Described(Double(30, nullptr, "quiet_level_db", Presentation::Hidden, 0, 0, &S::quietLevelDb,
                     -200.0, 0.0, false),
              "frames whose loudest sample stays below this level in dB of full scale are quiet: "
              "not analysed, filtered with the last filter"),
    Described(Double(31, nullptr, "low_band_bias", Presentation::Hidden, 0, 0, &S::lowBandBias, 1.0,
                     10.0, false),
              "the noise taken this many times larger at and below 60 Hz, falling to 1 at 250 Hz"),
    // How often the channel gain's limit (+40 dB) acted: counts since the engine was made, which
    // a binding reads before and after a run. A gain held there means settings that ask for more
    // amplification than any speech needs.
    Described(Entry(32, nullptr, "gain_limited_frames", ValueForm::Count, Presentation::Hidden),
              "channel-frames whose gain the +40 dB limit held, since the effect was made (read "
              "only)"),
    Described(Entry(33, nullptr, "gain_frames", ValueForm::Count, Presentation::Hidden),
              "channel-frames for which a gain was computed, since the effect was made (read "
              "only)"),
};

}  // namespace

// Counted from the array, so a new entry in kRegistered needs no number changed here.
int ShownControlCount() {
  return static_cast<int>(sizeof kRegistered / sizeof kRegistered[0]);
}

// The index is a position in registration order, not a control id: 0 is "Preset C", whose id is
// 29. It must lie from 0 to ShownControlCount() - 1. The reference stays valid, as the table is
// constant and static.
const ControlInfo& ShownControl(int index) {
  return kRegistered[index];
}

// Hidden controls are numbered on their own from 0, so a walk over the whole catalogue takes two
// loops.
int HiddenControlCount() {
  return static_cast<int>(sizeof kHidden / sizeof kHidden[0]);
}

// Same rule as for ShownControl, with HiddenControlCount() as the bound. Index 0 is
// clean_power_smooth, id 6.
const ControlInfo& HiddenControl(int index) {
  return kHidden[index];
}

// Searches the shown controls, then the hidden ones. The ids are unique over both tables, so the
// order does not affect the result. A new control must keep that rule, because the search stops at
// the first match and a second entry with the same id could not be found here.
const ControlInfo* FindControl(int32_t id) {
  for (const ControlInfo& info : kRegistered) {
    if (info.id == id) return &info;
  }
  for (const ControlInfo& info : kHidden) {
    if (info.id == id) return &info;
  }
  // Any id outside the tables ends here, negative ones included, so a caller with an id from
  // outside must test for null.
  return nullptr;
}

// Finds a whole control or one part of a triple. "hp_freq_gain_order" gives control 26 with
// component -1, and "hp_gain" gives the same control with component 1. The component pointer may
// be null when the caller does not need it. Symbols of controls and components share one
// namespace, and the first match wins.
const ControlInfo* FindControlBySymbol(const std::string& symbol, int* component) {
  // The two arrays have different lengths and thus different types, so the loop runs over pointers
  // to their first entries and the next line finds the length again from the pointer.
  for (const ControlInfo* table : {&kRegistered[0], &kHidden[0]}) {
    const int count = table == kRegistered ? ShownControlCount() : HiddenControlCount();
    for (int i = 0; i < count; ++i) {
      const ControlInfo& info = table[i];
      // Compares the text, not the pointer, and so needs a symbol that is not null. Every entry
      // has one, also where the label is null.
      if (symbol == info.symbol) {
        // -1 stands for the control as a whole, and can be passed on to ChangeRebuilds and
        // LimitsOf as it is.
        if (component != nullptr) *component = -1;
        return &info;
      }
      // The null test in the condition skips this loop for a control that is not a triple.
      for (int k = 0; info.components != nullptr && k < 3; ++k) {
        if (symbol != info.components[k].symbol) continue;
        if (component != nullptr) *component = k;
        return &info;
      }
    }
  }
  // Nothing was written to *component on this path, so it still holds what the caller put there.
  return nullptr;
}

// Tells whether a change has to be made between streams. For a control that is not a triple the
// component is ignored.
bool ChangeRebuilds(const ControlInfo& control, int component) {
  if (control.components == nullptr) return control.rebuilds;
  // For a shelf, component 2 (the order) gives true, while 0 and 1 (frequency and gain) give false
  // and may change while audio runs.
  if (component >= 0 && component <= 2) return control.components[component].rebuilds;
  // No single component named, so the triple is set as a whole: one part that rebuilds is enough.
  // Both shelves give true here because of their order.
  return control.components[0].rebuilds || control.components[1].rebuilds ||
         control.components[2].rebuilds;
}

// The rate matters for the shelf frequencies alone; the other limits are fixed in the table.
ValueLimits LimitsOf(const ControlInfo& control, int component, int32_t sampleRate) {
  // For a triple without a valid component this returns the entry's own limits, which Triple does
  // not set, so ask for a triple's limits one component at a time.
  if (control.components == nullptr || component < 0 || component > 2)
    return {control.lowest, control.highest};
  const TripleComponent& value = control.components[component];
  // A frequency's upper limit stays 1 Hz under half the rate: 48000 Hz gives 1 to 23999, and 44100
  // Hz gives 1 to 22049.
  if (!value.belowHalfRate) return {value.lowest, value.highest};
  // Below 4 Hz of rate the lower limit wins, as the change applies it last.
  return {value.lowest, std::max(sampleRate / 2.0 - 1.0, value.lowest)};
}

// The label depends on both rate and frame size, which is why SetFrameSize and SetSampleRate
// report it again after a change. N must not be 0.
std::string HistoryLabel(int32_t fs, int32_t N) {
  // The cast comes before the division to keep the fraction: 48000 / 1024 is 46.875 frames per
  // second, where integer division would give 46.
  const double framesPerSecond = static_cast<double>(fs) / N;
  // Half a second, rounded to the nearest frame: 0.5 * 46.875 + 0.5 = 23.9375, which gives 23.
  const int32_t lo = TruncateToInt32(std::floor(0.5 * framesPerSecond + 0.5));
  // One and a half seconds, with the same formula as AlgorithmReset, so the reset's history
  // matches the upper number shown as long as it lies within the control's limits. Adding 0.5
  // before rounding up can give one frame more than rounding up alone: 140.625 frames (48000 Hz, N
  // = 512) become 142, not 141. For N = 1024, 70.3125 becomes 71 and the label ends in "(23 -
  // 71)".
  const int32_t hi = TruncateToInt32(std::ceil(1.5 * framesPerSecond + 0.5));
  // Room enough for any two 32-bit numbers: the fixed text takes 25 characters and each number at
  // most 11, with the closing zero 48 in all.
  char label[64];
  std::snprintf(label, sizeof label, "PSD Est History Len (%d - %d)", static_cast<int>(lo),
                static_cast<int>(hi));
  // Returned as a std::string, which copies the text out of the local buffer before it goes away.
  return label;
}
