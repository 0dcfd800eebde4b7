// Recordings that start as real ones do, through xarphost with `--settings speech` (the lead-in
// of an offline binding): after digital silence and at a quiet room's level the pauses lose as
// much noise as at the normal level, and speech from the first moment keeps its level. The same
// set through a StreamingEffect run over the whole recording (as Python's denoise runs it) gives
// xarphost's output bit for bit (on a recording after digital silence, which the lead-in skips).
#include "tests/support/recording_starts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "binding/controls_target.h"
#include "binding/offline_run.h"
#include "binding/settings_application.h"
#include "tests/xarphost/test_paths.h"
#include "xarphost/audio/audio_file.h"
#include "xarphost/hosting/file_processing.h"

namespace {

namespace rs = recording_starts;
using Channels = std::vector<std::vector<double>>;

const PluginLibrary& Library() {
  static const PluginLibrary library(DefaultPluginPath());
  return library;
}

// The recording's samples as 16-bit PCM holds them (so that a file and memory agree).
Channels Quantised(const Channels& channels) {
  Channels out = channels;
  for (std::vector<double>& channel : out)
    for (double& sample : channel)
      sample = std::max(-32768.0, std::min(32767.0, std::nearbyint(sample * 32768.0))) / 32768.0;
  return out;
}

// The recording through `xarphost process IN OUT --align --format float` with the set and
// lead-in given (leadIn below 0: the set's).
Channels ThroughXarphost(const Channels& input, const std::string& set, double leadIn,
                         const std::string& name) {
  const std::string directory = ScratchDirectory("recording_starts_" + name);
  const std::string in = directory + "/in.wav", out = directory + "/out.wav";
  AudioInfo info;
  info.sampleRate = rs::kRate;
  info.channels = rs::kChannels;
  info.format = SampleFormat::Pcm16;
  const size_t frames = input[0].size();
  {
    std::unique_ptr<AudioWriter> writer = OpenWavWriter(in, info);
    std::vector<double> interleaved(frames * rs::kChannels);
    for (size_t i = 0; i < frames; ++i)
      for (int c = 0; c < rs::kChannels; ++c) interleaved[i * rs::kChannels + c] = input[c][i];
    writer->Write(interleaved.data(), static_cast<int64_t>(frames));
    writer->Commit();
  }
  ProcessRequest request;
  request.align = true;
  request.formatGiven = true;
  request.format = SampleFormat::Float32;
  request.settingsSet = set;
  request.leadInSeconds = leadIn;
  const FileReport report = ProcessFile(Library(), request, in, out);
  EXPECT_TRUE(report.ok) << report.error;
  Channels output(rs::kChannels, std::vector<double>(frames));
  {
    // Closed before the folder is removed (Windows keeps an open file).
    std::unique_ptr<AudioReader> reader = OpenAudioReader(out);
    std::vector<double> interleaved(frames * rs::kChannels);
    EXPECT_EQ(static_cast<int64_t>(frames),
              reader->Read(interleaved.data(), static_cast<int64_t>(frames)));
    for (size_t i = 0; i < frames; ++i)
      for (int c = 0; c < rs::kChannels; ++c) output[c][i] = interleaved[i * rs::kChannels + c];
  }
  std::filesystem::remove_all(directory);
  return output;
}

rs::Recording Made(rs::Start start) {
  rs::Recording recording = rs::MakeRecording(start);
  if (!recording.clean.empty()) recording.noisy = Quantised(recording.noisy);
  return recording;
}

TEST(RecordingStarts, AfterSilenceAndInAQuietRoomPausesLoseAsMuchNoiseAsAtTheNormalLevel) {
  const rs::Recording normal = Made(rs::Start::Normal);
  if (normal.clean.empty()) GTEST_SKIP() << "alsa-utils' voice samples are missing";
  // With `speech` and with the defaults (no lead-in: after digital silence the effect's own
  // start-up must begin with the sound), whole recordings.
  for (const char* set : {"speech", ""}) {
    SCOPED_TRACE(set);
    const double reference =
        rs::PauseReductionDb(normal, ThroughXarphost(normal.noisy, set, -1, "normal"));
    EXPECT_GT(reference, *set != 0 ? 25.0 : 8.0);
    const struct {
      rs::Start start;
      const char* name;
    } cases[] = {{rs::Start::LeadingSilence, "leading_silence"}, {rs::Start::Quiet, "quiet"}};
    for (const auto& c : cases) {
      // The defaults do not analyse a quiet room's frames: their quiet level is the effect's.
      if (*set == 0 && c.start == rs::Start::Quiet) continue;
      SCOPED_TRACE(c.name);
      const rs::Recording recording = Made(c.start);
      const double reduction =
          rs::PauseReductionDb(recording, ThroughXarphost(recording.noisy, set, -1, c.name));
      EXPECT_NEAR(reference, reduction, 2.0);
    }
  }
}

TEST(RecordingStarts, SpeechFromTheFirstMomentKeepsItsFirstWord) {
  const rs::Recording recording = Made(rs::Start::SpeechFirst);
  if (recording.clean.empty()) GTEST_SKIP() << "alsa-utils' voice samples are missing";
  // With the set's lead-in, and without one (as a streaming binding starts).
  for (const double leadIn : {-1.0, 0.0}) {
    SCOPED_TRACE(leadIn);
    const Channels output = ThroughXarphost(recording.noisy, "speech", leadIn, "speech_first");
    for (int c = 0; c < rs::kChannels; ++c)
      EXPECT_NEAR(0.0, rs::OpeningLevelDb(recording, output, c, 0.6), 1.0) << c;
  }
}

TEST(RecordingStarts, AStreamingEffectRunOverTheWholeRecordingGivesXarphostsOutput) {
  const rs::Recording recording = Made(rs::Start::LeadingSilence);
  if (recording.clean.empty()) GTEST_SKIP() << "alsa-utils' voice samples are missing";
  const SettingsSet& set = *FindSettingsSet("speech");
  StreamingEffect effect(rs::kRate, rs::kChannels);
  ASSERT_TRUE(effect.Allocate());
  ControlsTarget target(effect.controls());
  ApplySettingsSet(target, set, rs::kRate);
  ASSERT_TRUE(effect.Start());
  const int64_t frames = static_cast<int64_t>(recording.noisy[0].size());
  std::vector<std::vector<float>> in(rs::kChannels), out(rs::kChannels);
  std::vector<const float*> inputs;
  std::vector<float*> outputs;
  for (int c = 0; c < rs::kChannels; ++c) {
    in[c].assign(recording.noisy[c].begin(), recording.noisy[c].end());
    out[c].assign(frames, 0.0f);
    inputs.push_back(in[c].data());
    outputs.push_back(out[c].data());
  }
  EXPECT_GT(
      RunWholeRecording(effect, inputs.data(), outputs.data(), frames, set.leadInSeconds).frames,
      0);

  const Channels hosted = ThroughXarphost(recording.noisy, "speech", -1, "streaming");
  for (int c = 0; c < rs::kChannels; ++c) {
    size_t differing = 0;
    for (int64_t i = 0; i < frames; ++i) differing += out[c][i] != hosted[c][i] ? 1 : 0;
    EXPECT_EQ(0u, differing) << c;
  }
}

}  // namespace
