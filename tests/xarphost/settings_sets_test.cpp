// Named settings sets, applied to the loaded effect through its table of operations: every set
// leaves the controls at the values it lists (read back by label, so a wrong id shows), the frame
// size and history follow the sample rate and the host frame, an unknown name is refused with
// the known ones, and on real speech in white noise `speech` does better than the defaults.
#include "xarphost/settings_sets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "xarphost/audio/audio_file.h"
#include "xarphost/hosting/hosted_effect.h"
#include "xarphost/hosting/plugin_library.h"

namespace {

using ::testing::HasSubstr;

const PluginLibrary& Library() {
  static const PluginLibrary library(DefaultPluginPath());
  return library;
}

HostConfig Config(int32_t rate, int32_t frame) {
  HostConfig config;
  config.sampleRate = rate;
  config.frameSize = frame;
  return config;
}

// The control registered with this label (the history control's label carries its range).
const RegisteredControl& ControlLabelled(const HostedEffect& host, const std::string& label) {
  for (const RegisteredControl& control : host.controls())
    if (control.Label().rfind(label, 0) == 0) return control;
  throw std::runtime_error("no control labelled " + label);
}

// Each set's values as the user asked for them, by the labels on the panel.
struct Expected {
  const char* label;
  double value;
};
const std::vector<Expected> kSpeech = {
    {"Gain Out [dB]", 0.9},    {"Gain Funct Time Smooth", 0},
    {"Bias Comp Factor", 1.3}, {"Gain Funct Low Threshold [dB]", -40},
    {"Kaiser Win Param", 2},   {"Initial Transient [sec]", 0.1},
    {"alpha SNR", 0.8},        {"Gain Funct Freq Smooth", 3},
    {"Speech Model", 4},
};
const std::vector<Expected> kSpeechStrong = {
    {"Gain Out [dB]", 0.5},    {"Gain Funct Time Smooth", 0},
    {"Bias Comp Factor", 1.8}, {"Gain Funct Low Threshold [dB]", -35},
    {"Kaiser Win Param", 4},   {"Initial Transient [sec]", 0.1},
    {"alpha SNR", 0.8},        {"Gain Funct Freq Smooth", 3},
    {"Speech Model", 2},
};
// The settings that no host shows, by id: the quiet level and the low bands' bias.
const std::vector<std::pair<int32_t, double>> kHiddenValues = {{30, -80}, {31, 4}};

TEST(SettingsSets, ApplyTheListedValuesWithFrameSizeAndHistoryByRate) {
  struct Case {
    const char* set;
    int32_t rate, hostFrame;
    int32_t frameSize, history;  // history = floor(0.7 * rate / frameSize + 0.5)
    const std::vector<Expected>* values;
  };
  const Case cases[] = {
      {"speech", 16000, 1024, 128, 88, &kSpeech},
      {"speech", 44100, 1024, 512, 60, &kSpeech},
      {"speech", 48000, 1024, 512, 66, &kSpeech},
      {"speech", 22050, 1024, 256, 60, &kSpeech},  // the rate's own size
      {"speech", 48000, 256, 256, 131, &kSpeech},  // limited by the host frame
      {"speech-strong", 16000, 1024, 256, 44, &kSpeechStrong},
      {"speech-strong", 48000, 1024, 512, 66, &kSpeechStrong},
      {"speech-strong", 32000, 1024, 512, 44, &kSpeechStrong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " at " + std::to_string(c.rate) + " Hz, host frame " +
                 std::to_string(c.hostFrame));
    HostedEffect host(Library(), Config(c.rate, c.hostFrame));
    host.DefineControls();
    const SettingsSet* set = FindSettingsSet(c.set);
    ASSERT_NE(nullptr, set);
    std::string log;
    ApplySettingsSet(host, *set, c.rate, &log);

    EXPECT_EQ(c.frameSize,
              host.GetInt(ControlLabelled(host, "Internal FrameSize").record.controlId));
    EXPECT_EQ(c.history,
              host.GetInt(ControlLabelled(host, "PSD Est History Len").record.controlId));
    for (const Expected& expected : *c.values) {
      const RegisteredControl& control = ControlLabelled(host, expected.label);
      const double value = control.record.valueType == VT_INT
                               ? host.GetInt(control.record.controlId)
                               : host.GetDouble(control.record.controlId);
      EXPECT_EQ(expected.value, value) << expected.label;
      EXPECT_THAT(log, HasSubstr(expected.label));
    }
    for (const auto& hidden : kHiddenValues) {
      EXPECT_EQ(hidden.second, host.GetDouble(hidden.first)) << hidden.first;
      EXPECT_THAT(log, HasSubstr("(" + std::to_string(hidden.first) + ") = "));
    }
    // One line per control: the frame size, the history and each listed value; and a warning
    // when the host frame limited the frame size.
    const bool limited = c.frameSize < SettingsFrameSize(*set, c.rate);
    EXPECT_EQ(set->values.size() + 2 + (limited ? 1 : 0),
              static_cast<size_t>(std::count(log.begin(), log.end(), '\n')));
    EXPECT_EQ(limited,
              log.find("warning: \"Internal FrameSize (pot2)\" " +
                       std::to_string(SettingsFrameSize(*set, c.rate)) +
                       " was changed by the effect to " + std::to_string(c.frameSize) +
                       ": the internal frame is at most the host frame") != std::string::npos);
  }
}

TEST(SettingsSets, LaterControlChangesOverrideASet) {
  HostedEffect host(Library(), Config(48000, 1024));
  ApplySettingsSet(host, *FindSettingsSet("speech"), 48000, nullptr);
  host.SetDouble(7, -3.0);  // "Gain Out [dB]", as a --set after --settings does
  EXPECT_EQ(-3.0, host.GetDouble(7));
  EXPECT_EQ(0.8, host.GetDouble(1));  // the rest of the set stays
}

TEST(SettingsSets, UnknownNameIsRefusedWithTheKnownNames) {
  EXPECT_EQ(nullptr, FindSettingsSet("loud"));
  EXPECT_EQ(nullptr, FindSettingsSet("Speech"));
  const std::string message = UnknownSettingsSetMessage("loud");
  EXPECT_THAT(message, HasSubstr("'loud'"));
  for (const SettingsSet& set : SettingsSets()) EXPECT_THAT(message, HasSubstr(set.name));
}

TEST(SettingsSets, DescriptionListsEverySetWithItsValues) {
  const std::string text = DescribeSettingsSets();
  for (const SettingsSet& set : SettingsSets()) {
    EXPECT_THAT(text, HasSubstr(set.name + ": " + set.description));
  }
  EXPECT_THAT(text, HasSubstr("\"Speech Model\" (5) = Super-Gaussian (Gamma Approx)"));
  EXPECT_THAT(text, HasSubstr("128 at 16000 Hz"));
  EXPECT_THAT(text, HasSubstr("\"Bias Comp Factor\" 1.3 (was 1.4)"));
  EXPECT_THAT(text, HasSubstr("lead-in: 3 s"));
}

TEST(SettingsSets, HostFrameThatIsNoPowerOfTwoIsReported) {
  HostedEffect host(Library(), Config(48000, 480));
  EXPECT_THROW(ApplySettingsSet(host, *FindSettingsSet("speech"), 48000, nullptr),
               std::runtime_error);
}

// --- A short evaluation: real speech in white noise, defaults against `speech`. ---

constexpr double kSampleScale = 32768.0;  // the host's 16-bit sample type

// Some of alsa-utils' voice samples one after another with pauses, at 48 kHz.
std::vector<double> RecordedSpeech() {
  std::vector<double> speech(48000 / 2, 0.0);
  for (const char* name : {"Front_Center", "Front_Left", "Rear_Right", "Side_Left"}) {
    auto reader = OpenAudioReader(std::string("/usr/share/sounds/alsa/") + name + ".wav");
    if (reader->info().sampleRate != 48000 || reader->info().channels != 1)
      throw std::runtime_error(std::string(name) + ": not 48 kHz mono");
    std::vector<double> block(4096);
    for (int64_t got; (got = reader->Read(block.data(), 4096)) > 0;)
      speech.insert(speech.end(), block.begin(), block.begin() + got);
    speech.insert(speech.end(), 48000 / 2, 0.0);
  }
  return speech;
}

// Scale-invariant signal-to-distortion ratio of estimate against reference, in dB.
double SiSdr(const std::vector<double>& reference, const std::vector<double>& estimate) {
  double cross = 0, energy = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    cross += reference[i] * estimate[i];
    energy += reference[i] * reference[i];
  }
  const double alpha = cross / energy;
  double target = 0, error = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    const double t = alpha * reference[i];
    target += t * t;
    error += (estimate[i] - t) * (estimate[i] - t);
  }
  return 10 * std::log10(target / error);
}

// Channel 0 of the effect's output, moved back by the internal frame size read back.
std::vector<double> Denoise(const std::vector<std::vector<double>>& input, const char* setName) {
  const int32_t frame = 1024;
  HostedEffect host(Library(), Config(48000, frame));
  host.DefineControls();
  if (setName != nullptr) ApplySettingsSet(host, *FindSettingsSet(setName), 48000, nullptr);
  const int32_t latency = host.GetInt(0);
  host.ResetState();
  const size_t length = input[0].size();
  std::vector<std::vector<double>> in(2, std::vector<double>(frame)),
      out(4, std::vector<double>(frame));
  std::vector<PinBuffer> inPins(2), outPins(4);
  std::vector<PinBuffer*> inPointers, outPointers;
  for (int c = 0; c < 2; ++c) inPins[c].samples = in[c].data(), inPointers.push_back(&inPins[c]);
  for (int c = 0; c < 4; ++c)
    outPins[c].samples = out[c].data(), outPointers.push_back(&outPins[c]);
  std::vector<double> result;
  for (size_t start = 0; start < length + latency; start += frame) {
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < frame; ++i)
        in[c][i] = start + i < length ? input[c][start + i] * kSampleScale : 0.0;
    host.Process(inPointers.data(), outPointers.data());
    for (int i = 0; i < frame; ++i) result.push_back(out[0][i] / kSampleScale);
  }
  return std::vector<double>(result.begin() + latency, result.begin() + latency + length);
}

TEST(SettingsSetsEvaluation, SpeechImprovesSiSdrOverTheDefaultsOnRecordedSpeech) {
  ASSERT_TRUE(std::filesystem::exists("/usr/share/sounds/alsa/Front_Center.wav"))
      << "the voice samples of Debian's alsa-utils are missing";
  const std::vector<double> clean = RecordedSpeech();
  // Two channels, the second a little later and quieter; white noise at 5 dB SNR.
  std::vector<std::vector<double>> cleanChannels(2, std::vector<double>(clean.size(), 0.0));
  for (size_t i = 0; i < clean.size(); ++i) {
    cleanChannels[0][i] = clean[i];
    cleanChannels[1][i] = i >= 37 ? 0.8 * clean[i - 37] : 0.0;
  }
  double speechPower = 0;
  for (double x : clean) speechPower += x * x;
  speechPower /= clean.size();
  std::mt19937 random(10);
  std::normal_distribution<double> gaussian(0.0, std::sqrt(speechPower / std::pow(10.0, 0.5)));
  std::vector<std::vector<double>> noisy = cleanChannels;
  for (auto& channel : noisy)
    for (double& x : channel) x += gaussian(random);

  const double input = SiSdr(cleanChannels[0], noisy[0]);
  const double defaults = SiSdr(cleanChannels[0], Denoise(noisy, nullptr));
  const double speech = SiSdr(cleanChannels[0], Denoise(noisy, "speech"));
  RecordProperty("si_sdr_db", std::to_string(input) + " input, " + std::to_string(defaults) +
                                  " defaults, " + std::to_string(speech) + " speech");
  EXPECT_GT(speech, defaults + 1.0)
      << "input " << input << " dB, defaults " << defaults << " dB, speech " << speech << " dB";
  EXPECT_GT(speech, input) << "input " << input << " dB, speech " << speech << " dB";
}

}  // namespace
