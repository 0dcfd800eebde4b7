#include "xarphost/settings_sets.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "xarphost/hosting/control_panel.h"

namespace {

// The internal frame size that the effect chooses by sample rate when it is created (256 at
// every rate not listed): the "rate's own" size of a set that lists none for the rate.
const FrameSizeAtRate kEffectFrameSizes[] = {
    {8000, 256}, {16000, 256}, {32000, 512}, {44100, 1024}, {48000, 1024}};
constexpr int32_t kEffectOtherFrameSize = 256;

const char kFrameSizeLabel[] = "Internal FrameSize (pot2)";
const char kHistoryLabel[] = "PSD Est History Len";

// Both sets share these: no smoothing of the gain over time (the default 0.99 per frame smooths
// it over about two seconds and smears noise into the speech onsets), a shorter start-up and
// gain smoothing over third octaves.
const std::vector<SettingsSet> kSets = {
    {"speech",
     "keeps the speech level, best intelligibility",
     {{16000, 128}, {44100, 512}, {48000, 512}},
     0.7,
     {
         {7, "Gain Out [dB]", SettingForm::Double, 0.9},
         {20, "Gain Funct Time Smooth", SettingForm::Double, 0},
         {9, "Bias Comp Factor", SettingForm::Double, 1.4},
         {18, "Gain Funct Low Threshold [dB]", SettingForm::Double, -35},
         {12, "Kaiser Win Param", SettingForm::Double, 2},
         {22, "Initial Transient [sec]", SettingForm::Double, 0.75},
         {1, "alpha SNR", SettingForm::Double, 0.7},
         {19, "Gain Funct Freq Smooth", SettingForm::Int, 3, "Third Octave"},
         {5, "Speech Model", SettingForm::Int, 4, "MAP Model (Rayleigh)"},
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
         {7, "Gain Out [dB]", SettingForm::Double, 0.5},
         {20, "Gain Funct Time Smooth", SettingForm::Double, 0},
         {9, "Bias Comp Factor", SettingForm::Double, 1.5},
         {18, "Gain Funct Low Threshold [dB]", SettingForm::Double, -30},
         {12, "Kaiser Win Param", SettingForm::Double, 4},
         {22, "Initial Transient [sec]", SettingForm::Double, 0.75},
         {1, "alpha SNR", SettingForm::Double, 0.7},
         {19, "Gain Funct Freq Smooth", SettingForm::Int, 3, "Third Octave"},
         {5, "Speech Model", SettingForm::Int, 2, "Super-Gaussian (Gamma Approx)"},
     },
     ""},
};

std::string Quoted(const char* label) {
  return std::string("\"") + label + "\"";
}

std::string EntryValueText(const SettingEntry& entry) {
  if (entry.entryText != nullptr) return entry.entryText;
  return FormatNumber(entry.value);
}

// The value read back, in the form of the entry (a list entry by its text when it is the one the
// set asked for).
std::string ReadBack(HostedEffect& host, const SettingEntry& entry) {
  if (entry.form == SettingForm::Int) {
    const int32_t value = host.GetInt(entry.controlId);
    if (entry.entryText != nullptr && value == static_cast<int32_t>(entry.value))
      return entry.entryText;
    return std::to_string(value);
  }
  return FormatNumber(host.GetDouble(entry.controlId));
}

// One line per control; a second, a warning, when the effect took another value than asked.
void AppendLog(std::string* log, const std::string& label, int32_t id, const std::string& asked,
               const std::string& readBack, const std::string& askedValue) {
  if (log == nullptr) return;
  *log +=
      "  " + label + " (" + std::to_string(id) + ") = " + asked + ", read back " + readBack + "\n";
  if (askedValue == readBack) return;
  *log += "warning: " + label + " " + askedValue + " was changed by the effect to " + readBack +
          (id == kFrameSizeControlId ? ": the internal frame is at most the host frame"
                                     : ": it is beyond the effect's own limits") +
          "\n";
}

bool IsValidFrameSize(int32_t n) {
  return n >= 16 && n <= 16384 && (n & (n - 1)) == 0;
}

std::string FrameSizeRuleText(const SettingsSet& set) {
  std::string text;
  for (const FrameSizeAtRate& size : set.frameSizes)
    text += (text.empty() ? "" : ", ") + std::to_string(size.frameSize) + " at " +
            std::to_string(size.sampleRate) + " Hz";
  return text + (text.empty() ? "" : ", ") + "the rate's own size elsewhere";
}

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
  for (const FrameSizeAtRate& size : kEffectFrameSizes)
    if (size.sampleRate == sampleRate) return size.frameSize;
  return kEffectOtherFrameSize;
}

int32_t SettingsHistoryLength(double historySeconds, int32_t sampleRate, int32_t frameSize) {
  const double frames = std::floor(historySeconds * sampleRate / frameSize + 0.5);
  // The effect accepts at most 500; clamp here too, so that the conversion cannot overflow.
  if (!(frames >= 1)) return 1;
  return frames > 500 ? 500 : static_cast<int32_t>(frames);
}

void ApplySettingsSet(HostedEffect& host, const SettingsSet& set, int32_t sampleRate,
                      std::string* log) {
  const int32_t askedSize = SettingsFrameSize(set, sampleRate);
  host.SetInt(kFrameSizeControlId, askedSize);
  // The effect limits the size to the host frame; the history follows the size it took.
  const int32_t frameSize = host.GetInt(kFrameSizeControlId);
  if (!IsValidFrameSize(frameSize))
    throw std::runtime_error("settings set '" + set.name +
                             "': the effect reports no internal frame size (the host frame size "
                             "must be a power of two)");
  AppendLog(log, Quoted(kFrameSizeLabel), kFrameSizeControlId, std::to_string(askedSize),
            std::to_string(frameSize), std::to_string(askedSize));

  const int32_t history = SettingsHistoryLength(set.historySeconds, sampleRate, frameSize);
  host.SetInt(kHistoryControlId, history);
  AppendLog(log, Quoted(kHistoryLabel), kHistoryControlId,
            std::to_string(history) + " (" + FormatNumber(set.historySeconds) + " s)",
            std::to_string(host.GetInt(kHistoryControlId)), std::to_string(history));

  for (const SettingEntry& entry : set.entries) {
    if (entry.form == SettingForm::Int)
      host.SetInt(entry.controlId, static_cast<int32_t>(entry.value));
    else
      host.SetDouble(entry.controlId, entry.value);
    AppendLog(log, Quoted(entry.label), entry.controlId, EntryValueText(entry),
              ReadBack(host, entry), EntryValueText(entry));
  }
}

std::string DescribeSettingsSets() {
  std::string out = "Settings sets (xarphost process --settings NAME):\n";
  for (const SettingsSet& set : kSets) {
    out += "\n" + set.name + ": " + set.description + "\n";
    out += "  " + Quoted(kFrameSizeLabel) + " (" + std::to_string(kFrameSizeControlId) +
           ") = " + FrameSizeRuleText(set) + "\n";
    out += "  " + Quoted(kHistoryLabel) + " (" + std::to_string(kHistoryControlId) +
           ") = " + FormatNumber(set.historySeconds) + " s of frames: floor(" +
           FormatNumber(set.historySeconds) + " * fs / N + 0.5), at least 1\n";
    for (const SettingEntry& entry : set.entries)
      out += "  " + Quoted(entry.label) + " (" + std::to_string(entry.controlId) +
             ") = " + EntryValueText(entry) + "\n";
    if (!set.changes.empty()) {
      out += "  Changed: ";
      for (char c : set.changes) out += c == '\n' ? std::string("\n    ") : std::string(1, c);
      out += "\n";
    }
  }
  return out;
}
