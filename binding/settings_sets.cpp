// The named settings sets' table.
#include "binding/settings_sets.h"

#include <cmath>

#include "engine/engine_settings.h"

namespace {

// Both sets share these: no smoothing of the gain over time (the default 0.99 per frame smooths
// it over about two seconds and smears noise into the speech onsets), a short start-up for a
// stream that starts with speech (offline, the lead-in settles the estimates first), gain
// smoothing over third octaves, frames analysed down to -80 dBFS (a quiet room's noise) and a
// larger noise estimate in the lowest bands (rumble).
const std::vector<SettingsSet> kSets = {
    {"speech",
     "keeps the speech level, best intelligibility",
     {{16000, 128}, {44100, 512}, {48000, 512}},
     0.7,
     {
         {7, 0.9},   // "Gain Out [dB]"
         {20, 0},    // "Gain Funct Time Smooth"
         {9, 1.3},   // "Bias Comp Factor"
         {18, -40},  // "Gain Funct Low Threshold [dB]"
         {12, 2},    // "Kaiser Win Param"
         {22, 0.1},  // "Initial Transient [sec]"
         {1, 0.8},   // "alpha SNR"
         {19, 3},    // "Gain Funct Freq Smooth": "Third Octave"
         {5, 4},     // "Speech Model": "MAP Model (Rayleigh)"
         {30, -80},  // quiet_level_db
         {31, 4},    // low_band_bias
     },
     3.0,
     "A 3 s lead-in offline, the quiet level -80 dBFS (was -46) and the low bands' bias 4 (new),\n"
     "\"Initial Transient [sec]\" 0.1 (was 0.75) for a stream that starts with speech, and by a\n"
     "search on the evaluation's development half \"Bias Comp Factor\" 1.3 (was 1.4), \"Gain\n"
     "Funct Low Threshold [dB]\" -40 (was -35), \"alpha SNR\" 0.8 (was 0.7): the first word keeps\n"
     "its level, quiet rooms and low rumble lose their noise. On the held-out half (eval/run.sh,\n"
     "54 recordings, against the previous set and effect): SI-SDR +6.4 -> +10.0 dB (speech first\n"
     "+4.2 -> +9.8, quiet +0.3 -> +5.8, low rumble +4.4 -> +12.8), removed in pauses 14.3 ->\n"
     "25.5 dB, STOI +0.028 -> +0.033, speech level +0.10 -> +0.05 dB."},
    {"speech-strong",
     "removes more noise, at some cost in speech level",
     {{44100, 512}, {48000, 512}},
     0.7,
     {
         {7, 0.5},   // "Gain Out [dB]"
         {20, 0},    // "Gain Funct Time Smooth"
         {9, 1.8},   // "Bias Comp Factor"
         {18, -35},  // "Gain Funct Low Threshold [dB]"
         {12, 4},    // "Kaiser Win Param"
         {22, 0.1},  // "Initial Transient [sec]"
         {1, 0.8},   // "alpha SNR"
         {19, 3},    // "Gain Funct Freq Smooth": "Third Octave"
         {5, 2},     // "Speech Model": "Super-Gaussian (Gamma Approx)"
         {30, -80},  // quiet_level_db
         {31, 4},    // low_band_bias
     },
     3.0,
     "A 3 s lead-in offline, the quiet level -80 dBFS (was -46) and the low bands' bias 4 (new),\n"
     "\"Initial Transient [sec]\" 0.1 (was 0.75) for a stream that starts with speech, and by a\n"
     "search on the evaluation's development half \"Bias Comp Factor\" 1.8 (was 1.5), \"Gain\n"
     "Funct Low Threshold [dB]\" -35 (was -30), \"alpha SNR\" 0.8 (was 0.7). On the held-out\n"
     "half (eval/run.sh, 54 recordings, against the previous set and effect): SI-SDR +7.2 ->\n"
     "+10.3 dB (speech first +4.6 -> +10.2, quiet -0.1 -> +5.6, low rumble +7.6 -> +14.0),\n"
     "removed in pauses 15.8 -> 30.6 dB, STOI +0.021 -> +0.018, speech level -0.58 -> -0.84 dB."},
};

}  // namespace

const std::vector<SettingsSet>& SettingsSets() {
  return kSets;
}

const SettingsSet* FindSettingsSet(const std::string& name) {
  for (const SettingsSet& set : kSets)
    if (set.name == name) return &set;
  return nullptr;
}

std::string UnknownSettingsSetMessage(const std::string& name) {
  std::string names;
  for (const SettingsSet& set : kSets) names += (names.empty() ? "" : ", ") + set.name;
  return "unknown settings set '" + name + "' (known sets: " + names + ")";
}

int32_t SettingsFrameSize(const SettingsSet& set, int32_t sampleRate) {
  for (const FrameSizeAtRate& size : set.frameSizes)
    if (size.sampleRate == sampleRate) return size.frameSize;
  return InitialFrameSize(sampleRate);
}

int32_t SettingsHistoryLength(double historySeconds, int32_t sampleRate, int32_t frameSize) {
  const double frames = std::floor(historySeconds * sampleRate / frameSize + 0.5);
  // The effect accepts at most 500; clamp here too, so that the conversion cannot overflow.
  if (!(frames >= kMinHistory)) return kMinHistory;
  return frames > kMaxHistory ? kMaxHistory : static_cast<int32_t>(frames);
}
