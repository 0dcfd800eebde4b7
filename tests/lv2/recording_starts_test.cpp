// Recordings that start as real ones do, through the LV2 plug-in with the `speech` preset (its
// port values and the state it carries for the settings no port has), which starts for speech
// from the first moment (a streaming host cannot look ahead): that speech keeps its level, and
// after digital silence and at a quiet room's level the pauses lose as much noise as at the
// normal level once the start-up is over (after the first second, in which the noise passes).
#include "tests/support/recording_starts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "binding/settings_sets.h"
#include "controls/control_catalogue.h"
#include "lv2/plugin_uris.h"
#include "tests/lv2/lv2_host.h"

namespace {

namespace rs = recording_starts;
using Channels = std::vector<std::vector<double>>;

const Lv2Library& Library() {
  static const Lv2Library library;
  return library;
}

// The state property of a setting that no port carries, as the preset holds it.
const char* StateKeyOf(int32_t id) {
  return id == 30 ? kStateQuietLevelDb : id == 31 ? kStateLowBandBias : nullptr;
}

// The recording through the 2-channel variant with the speech preset, in blocks of 1000 samples,
// with the plug-in's latency taken out.
Channels ThroughPlugin(const rs::Recording& recording) {
  Lv2Host host(Library(), "urn:voxclean:lv2:2ch", rs::kRate, rs::kChannels);
  const SettingsSet& set = *FindSettingsSet("speech");
  host.Set("internal_framesize_pot2", -1);  // the first set's choice by rate
  host.Set("psd_est_history_len", -1);
  std::map<std::string, Lv2Host::Property> state;
  for (const SettingValue& value : set.values) {
    if (const char* key = StateKeyOf(value.controlId)) {
      Lv2Host::Property property{"http://lv2plug.in/ns/ext/atom#Double",
                                 std::vector<uint8_t>(sizeof(double))};
      std::memcpy(property.value.data(), &value.value, sizeof(double));
      state[key] = property;
    } else {
      host.Set(FindControl(value.controlId)->symbol, static_cast<float>(value.value));
    }
  }
  host.Restore(state);
  host.Settle();
  const size_t frames = recording.clean.size();
  std::vector<std::vector<float>> in(rs::kChannels), out(rs::kChannels);
  for (int c = 0; c < rs::kChannels; ++c) {
    in[c].assign(recording.noisy[c].begin(), recording.noisy[c].end());
    in[c].resize(frames + 16384, 0.0f);  // room to flush the latency out
    out[c].assign(in[c].size(), 0.0f);
  }
  for (size_t done = 0; done < in[0].size(); done += 1000) {
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(1000, in[0].size() - done));
    host.Run({in[0].data() + done, in[1].data() + done},
             {out[0].data() + done, out[1].data() + done}, count);
  }
  const size_t latency = static_cast<size_t>(host.Latency());
  Channels output(rs::kChannels);
  for (int c = 0; c < rs::kChannels; ++c)
    output[c].assign(out[c].begin() + latency, out[c].begin() + latency + frames);
  return output;
}

TEST(RecordingStarts, AfterSilenceAndInAQuietRoomPausesLoseAsMuchNoiseAsAtTheNormalLevel) {
  const rs::Recording normal = rs::MakeRecording(rs::Start::Normal);
  if (normal.clean.empty()) GTEST_SKIP() << "alsa-utils' voice samples are missing";
  const double reference = rs::PauseReductionDb(normal, ThroughPlugin(normal), 1.0);
  EXPECT_GT(reference, 25.0);
  for (const rs::Start start : {rs::Start::LeadingSilence, rs::Start::Quiet}) {
    SCOPED_TRACE(static_cast<int>(start));
    const rs::Recording recording = rs::MakeRecording(start);
    EXPECT_NEAR(reference, rs::PauseReductionDb(recording, ThroughPlugin(recording), 1.0), 2.0);
  }
}

TEST(RecordingStarts, SpeechFromTheFirstMomentKeepsItsFirstWord) {
  const rs::Recording recording = rs::MakeRecording(rs::Start::SpeechFirst);
  if (recording.clean.empty()) GTEST_SKIP() << "alsa-utils' voice samples are missing";
  const Channels output = ThroughPlugin(recording);
  for (int c = 0; c < rs::kChannels; ++c)
    EXPECT_NEAR(0.0, rs::OpeningLevelDb(recording, output, c, 0.6), 1.0) << c;
}

}  // namespace
