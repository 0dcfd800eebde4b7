// The named settings sets' table.
#include "binding/settings_sets.h"

#include <cmath>

#include "engine/engine_settings.h"

namespace {

// Both sets share these: no smoothing of the gain over time (the default 0.99 per frame smooths
// it over about two seconds and smears noise into the speech onsets), a shorter start-up and
// gain smoothing over third octaves.
const std::vector<SettingsSet> kSets = {
    {"speech",
     "keeps the speech level, best intelligibility",
     {{16000, 128}, {44100, 512}, {48000, 512}},
     0.7,
     {
         {7, 0.9},    // "Gain Out [dB]"
         {20, 0},     // "Gain Funct Time Smooth"
         {9, 1.4},    // "Bias Comp Factor"
         {18, -35},   // "Gain Funct Low Threshold [dB]"
         {12, 2},     // "Kaiser Win Param"
         {22, 0.75},  // "Initial Transient [sec]"
         {1, 0.7},    // "alpha SNR"
         {19, 3},     // "Gain Funct Freq Smooth": "Third Octave"
         {5, 4},      // "Speech Model": "MAP Model (Rayleigh)"
     },
     "\"Bias Comp Factor\" 1.4 (was 1.25), \"alpha SNR\" 0.7 (was 0.5),\n"
     "\"Gain Funct Low Threshold [dB]\" -35 (was -25), \"Gain Out [dB]\" 0.9 (was 0.5): the lower\n"
     "floor, the noise taken a little larger and a smoother a-priori SNR remove about 5 dB more\n"
     "noise in the pauses and gain SI-SDR; 0.4 dB more output gain makes up the 0.2 dB of speech\n"
     "level they take, and a little more. On the project's evaluation (eval/run.sh, 60\n"
     "recordings): SI-SDR +7.6 -> +8.4 dB, removed in pauses 13.9 -> 19.0 dB, STOI +0.041 as\n"
     "before, speech level -0.08 -> +0.12 dB, segmental SNR +4.2 -> +4.1 dB."},
    {"speech-strong",
     "removes more noise, at some cost in speech level",
     {{44100, 512}, {48000, 512}},
     0.7,
     {
         {7, 0.5},    // "Gain Out [dB]"
         {20, 0},     // "Gain Funct Time Smooth"
         {9, 1.5},    // "Bias Comp Factor"
         {18, -30},   // "Gain Funct Low Threshold [dB]"
         {12, 4},     // "Kaiser Win Param"
         {22, 0.75},  // "Initial Transient [sec]"
         {1, 0.7},    // "alpha SNR"
         {19, 3},     // "Gain Funct Freq Smooth": "Third Octave"
         {5, 2},      // "Speech Model": "Super-Gaussian (Gamma Approx)"
     },
     ""},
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
