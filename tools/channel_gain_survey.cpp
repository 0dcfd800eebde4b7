// channel_gain_survey: the largest channel gain G = sqrt(xi / gamma) A that the effect computes
// on real recordings with ordinary settings: the defaults and each named settings set, each with
// every speech model. The effect's gain limit must lie well above it, so that it never acts on
// ordinary settings and only stops absurd ones.
//
// The effect is driven directly with a host frame of one internal frame, so that after each
// Process its per-channel SNRs and the frame's amplitude factor are those of that one frame; the
// gain of each channel that was active in it is recomputed from them exactly as the effect
// computes it before its limit.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/direct_host.h"
#include "tools/audio_buffer.h"
#include "xarphost/settings_sets.h"

namespace {

const char kUsage[] =
    "usage: channel_gain_survey FILE...\n"
    "Runs every file (WAV, 2 to 64 channels) through the effect with the defaults and with each\n"
    "named settings set, each with every speech model, and prints the largest channel gain that\n"
    "each reaches, with the file and the share of gains above 1.\n";

constexpr int32_t kFrameSizeId = 0;
constexpr int32_t kHistoryId = 4;
constexpr int32_t kSpeechModelId = 5;
constexpr int32_t kChannelsId = 13;
const char* const kModelNames[] = {"SG user set", "SG Kullback", "SG Gamma", "SG Laplace",
                                   "Rayleigh"};

struct Configuration {
  const SettingsSet* set = nullptr;  // null: the defaults
  int32_t model = 0;
  std::string Name() const {
    return std::string(set == nullptr ? "defaults" : set->name.c_str()) + ", " + kModelNames[model];
  }
};

struct Survey {
  double largest = 0.0;
  std::string largestFile;
  double gains = 0.0;     // gains computed (active channel bins)
  double aboveOne = 0.0;  // of them above 1
  double aboveTwo = 0.0;  // of them above 2
};

// The internal frame size that the effect chooses by sample rate when it is created.
int32_t DefaultFrameSize(int32_t rate) {
  if (rate == 44100 || rate == 48000) return 1024;
  return rate == 32000 ? 512 : 256;
}

void SetInt(PlugIn& effect, int32_t id, int32_t value) {
  effect.SetControlValue(id, &value);
}

void SetDouble(PlugIn& effect, int32_t id, double value) {
  effect.SetControlValue(id, &value);
}

// The effect for one file and configuration, ready to stream, or null.
DirectEffect MakeEffect(const Configuration& configuration, const AudioBuffer& audio,
                        DirectHostConfig& host) {
  const int32_t rate = audio.sampleRate;
  const int32_t n = configuration.set != nullptr ? SettingsFrameSize(*configuration.set, rate)
                                                 : DefaultFrameSize(rate);
  host.frameSize = n;
  host.sampleRate = rate;
  host.sampleType = 1;
  DirectEffect effect;
  {
    // The direct host answers the constructor from one configuration at a time.
    static std::mutex creating;
    std::lock_guard<std::mutex> lock(creating);
    effect.reset(CreateDirectEffect(host));
  }
  if (effect && effect->sampleRate != rate) return nullptr;
  if (!effect) return effect;
  if (const SettingsSet* set = configuration.set) {
    SetInt(*effect, kFrameSizeId, n);
    SetInt(*effect, kHistoryId, SettingsHistoryLength(set->historySeconds, rate, n));
    for (const SettingEntry& entry : set->entries) {
      if (entry.form == SettingForm::Int)
        SetInt(*effect, entry.controlId, static_cast<int32_t>(entry.value));
      else
        SetDouble(*effect, entry.controlId, entry.value);
    }
  }
  SetInt(*effect, kSpeechModelId, configuration.model);
  SetInt(*effect, kChannelsId, audio.channels);
  if (!effect->engineReady || effect->internalFrameSize != n) return nullptr;
  effect->ResetState();
  return effect;
}

void SurveyFile(const Configuration& configuration, const std::string& path,
                const AudioBuffer& audio, Survey& survey) {
  DirectHostConfig host;
  DirectEffect effect = MakeEffect(configuration, audio, host);
  if (!effect) throw std::runtime_error("the effect could not be built for " + path);
  const int32_t C = audio.channels, N = effect->internalFrameSize, K = N + 1;
  std::vector<std::vector<double>> in(C, std::vector<double>(N)),
      out(C + 2, std::vector<double>(2 * N));
  std::vector<PinBuffer> inRecords(C), outRecords(C + 2);
  std::vector<PinBuffer*> inPins(C), outPins(C + 2);
  for (int32_t c = 0; c < C + 2; ++c) {
    if (c < C) {
      inRecords[c].samples = in[c].data();
      inPins[c] = &inRecords[c];
    }
    outRecords[c].samples = out[c].data();
    outPins[c] = &outRecords[c];
  }
  const int64_t frames = audio.frames();
  for (int64_t start = 0; start < frames; start += N) {
    for (int32_t c = 0; c < C; ++c)
      for (int32_t i = 0; i < N; ++i)
        in[c][i] = start + i < frames ? audio.at(start + i, c) * effect->sampleScale : 0.0;
    effect->Process(inPins.data(), outPins.data());
    // The gain of every channel that was active in this frame, before the effect's limit.
    const double* A = effect->commonAmplitude.data();
    for (int32_t c = 0; c < C; ++c) {
      if (effect->activity[c] != ACTIVITY_ACTIVE) continue;
      const double* xi = effect->channels[c].prioriSnr.data();
      const double* gamma = effect->channels[c].posterioriSnr.data();  // already + 1e-18
      for (int32_t k = 0; k < K; ++k) {
        const double g = std::sqrt(std::max(xi[k] / gamma[k], 0.0)) * A[k];
        survey.gains += 1;
        survey.aboveOne += g > 1.0 ? 1 : 0;
        survey.aboveTwo += g > 2.0 ? 1 : 0;
        if (g > survey.largest) {
          survey.largest = g;
          survey.largestFile = path;
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help") {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  try {
    std::vector<std::string> paths(argv + 1, argv + argc);
    std::vector<AudioBuffer> files;
    for (const std::string& path : paths) files.push_back(ReadAudioFile(path));

    std::vector<Configuration> configurations;
    std::vector<const SettingsSet*> sets = {nullptr};
    for (const SettingsSet& set : SettingsSets()) sets.push_back(&set);
    for (const SettingsSet* set : sets)
      for (int32_t model = 0; model < 5; ++model) configurations.push_back({set, model});

    // One configuration per thread at a time.
    std::vector<Survey> surveys(configurations.size());
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    auto worker = [&]() {
      for (size_t i = next++; i < configurations.size() && !failed; i = next++) {
        try {
          for (size_t f = 0; f < files.size(); ++f)
            SurveyFile(configurations[i], paths[f], files[f], surveys[i]);
        } catch (...) {
          if (!failed.exchange(true)) failure = std::current_exception();
        }
      }
    };
    const unsigned threads =
        std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency() / 2), 8);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
    for (std::thread& thread : pool) thread.join();
    if (failure) std::rethrow_exception(failure);

    double seconds = 0.0;
    for (const AudioBuffer& file : files)
      seconds += static_cast<double>(file.frames()) * file.channels / file.sampleRate;
    std::printf("Largest channel gain over %zu files (%.0f channel-seconds):\n", files.size(),
                seconds);
    std::printf("  %-28s %12s %9s %10s %10s  %s\n", "settings, speech model", "largest", "dB",
                "> 1", "> 2", "file");
    const Survey* top = &surveys.front();
    for (size_t i = 0; i < surveys.size(); ++i) {
      const Survey& s = surveys[i];
      if (s.largest > top->largest) top = &s;
      std::printf("  %-28s %12.4f %+9.2f %9.4f%% %9.5f%%  %s\n", configurations[i].Name().c_str(),
                  s.largest, 20.0 * std::log10(s.largest), 100.0 * s.aboveOne / s.gains,
                  100.0 * s.aboveTwo / s.gains, s.largestFile.c_str());
    }
    std::printf("Largest of all: %.4f (%+.2f dB)\n", top->largest, 20.0 * std::log10(top->largest));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "channel_gain_survey: %s\n", error.what());
    return 1;
  }
}
