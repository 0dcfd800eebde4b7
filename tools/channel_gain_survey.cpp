// channel_gain_survey: the largest channel gain G = sqrt(xi / gamma) A that the effect computes
// on real recordings with ordinary settings: the defaults and each named settings set, each with
// every speech model. The effect's gain limit must lie well above it, so that it never acts on
// ordinary settings and only stops absurd ones; the engine's own count of the channel-frames in
// which the limit acted is printed beside it.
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
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "binding/controls_target.h"
#include "binding/settings_sets.h"
#include "binding/unheard_reports.h"
#include "controls/control_ids.h"
#include "controls/controls.h"
#include "tools/audio_buffer.h"

namespace {

const char kUsage[] =
    "usage: channel_gain_survey FILE...\n"
    "Runs every file (WAV, 2 to 64 channels) through the effect with the defaults and with each\n"
    "named settings set, each with every speech model, and prints the largest channel gain that\n"
    "each reaches, with the file, the share of gains above 1 and the channel-frames in which the\n"
    "effect's gain limit acted.\n";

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
  double gains = 0.0;         // gains computed (active channel bins)
  double aboveOne = 0.0;      // of them above 1
  double aboveTwo = 0.0;      // of them above 2
  int64_t limitedFrames = 0;  // channel-frames in which the engine's limit acted
};

// One engine with its controls, blocks of N samples at a time.
struct Effect {
  Engine engine;
  UnheardReports reports;  // the survey reads the engine itself
  Controls controls{engine, reports};
};

// The effect for one file and configuration, ready to stream, or null.
std::unique_ptr<Effect> MakeEffect(const Configuration& configuration, const AudioBuffer& audio) {
  const int32_t rate = audio.sampleRate;
  const int32_t n = configuration.set != nullptr ? SettingsFrameSize(*configuration.set, rate)
                                                 : InitialFrameSize(rate);
  auto effect = std::make_unique<Effect>();
  effect->engine.settings = DefaultSettings(rate);
  effect->controls.maxFrameSize = n;
  if (!effect->engine.Allocate()) return nullptr;
  Controls& controls = effect->controls;
  if (const SettingsSet* set = configuration.set) {
    ControlsTarget target(controls);
    ApplySettingsSet(target, *set, rate);
  }
  controls.SetNumber(kSpeechModelControl, configuration.model);
  controls.SetNumber(kChannelControl, audio.channels);
  if (!effect->engine.Ready() || effect->engine.settings.internalFrameSize != n) return nullptr;
  effect->engine.Reset();
  return effect;
}

void SurveyFile(const Configuration& configuration, const std::string& path,
                const AudioBuffer& audio, Survey& survey) {
  std::unique_ptr<Effect> effect = MakeEffect(configuration, audio);
  if (!effect) throw std::runtime_error("the effect could not be built for " + path);
  Engine& engine = effect->engine;
  const int32_t C = audio.channels, N = engine.settings.internalFrameSize, K = N + 1;
  std::vector<std::vector<double>> in(C, std::vector<double>(N)), out = in;
  std::vector<const double*> inputs(C);
  std::vector<double*> outputs(C);
  for (int32_t c = 0; c < C; ++c) {
    inputs[c] = in[c].data();
    outputs[c] = out[c].data();
  }
  const int64_t frames = audio.frames();
  const int64_t limitedBefore = engine.limitedChannelFrames;
  for (int64_t start = 0; start < frames; start += N) {
    for (int32_t c = 0; c < C; ++c)
      for (int32_t i = 0; i < N; ++i)
        in[c][i] = start + i < frames ? audio.at(start + i, c) * engine.settings.sampleScale : 0.0;
    engine.Process(inputs.data(), outputs.data(), N);
    // The gain of every channel that was active in this frame, before the effect's limit.
    const double* A = engine.commonAmplitude.data();
    for (int32_t c = 0; c < C; ++c) {
      if (engine.channels[c].activity != ACTIVITY_ACTIVE) continue;
      const double* gainRoot = engine.channels[c].gainRoot.data();  // sqrt(xi / gamma)
      for (int32_t k = 0; k < K; ++k) {
        const double g = gainRoot[k] * A[k];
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
  survey.limitedFrames += engine.limitedChannelFrames - limitedBefore;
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
    std::printf("  %-28s %12s %9s %10s %10s %8s  %s\n", "settings, speech model", "largest", "dB",
                "> 1", "> 2", "limited", "file");
    const Survey* top = &surveys.front();
    for (size_t i = 0; i < surveys.size(); ++i) {
      const Survey& s = surveys[i];
      if (s.largest > top->largest) top = &s;
      std::printf("  %-28s %12.4f %+9.2f %9.4f%% %9.5f%% %8lld  %s\n",
                  configurations[i].Name().c_str(), s.largest, 20.0 * std::log10(s.largest),
                  100.0 * s.aboveOne / s.gains, 100.0 * s.aboveTwo / s.gains,
                  static_cast<long long>(s.limitedFrames), s.largestFile.c_str());
    }
    std::printf("Largest of all: %.4f (%+.2f dB)\n", top->largest, 20.0 * std::log10(top->largest));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "channel_gain_survey: %s\n", error.what());
    return 1;
  }
}
