// The plug-in through its LV2 descriptor, loaded from the built bundle: block sizes, latency,
// real-time safety of run() and the saved state.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "gtest/gtest.h"
#include "tests/lv2/lv2_host.h"
#include "tests/support/counting_allocator.h"

namespace {

constexpr double kRate = 48000;
const char kUri4[] = "urn:voxclean:lv2:4ch";

const Lv2Library& Library() {
  static const Lv2Library library;
  return library;
}

// Four channels of a tone bursting out of noise, a few seconds long.
std::vector<std::vector<float>> TestSignal(int channels, int frames) {
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 0.02f);
  std::vector<std::vector<float>> in(channels, std::vector<float>(frames));
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < frames; ++i) {
      const bool burst = (i / 12000) % 2 == 1;
      in[c][i] = noise(random) + (burst ? 0.3f * std::sin(0.05f * i + c) : 0.0f);
    }
  return in;
}

using Settings = std::vector<std::pair<const char*, float>>;

// Renders in through a fresh instance with the settings, in blocks of the given sizes (repeated).
std::vector<std::vector<float>> Render(const std::vector<std::vector<float>>& in,
                                       const Settings& settings,
                                       const std::vector<uint32_t>& blocks, float* latency,
                                       bool withWorker = true) {
  const int channels = static_cast<int>(in.size());
  const int frames = static_cast<int>(in[0].size());
  Lv2Host host(Library(), kUri4, kRate, channels, withWorker);
  for (const auto& setting : settings) host.Set(setting.first, setting.second);
  host.Settle();
  std::vector<std::vector<float>> out(channels, std::vector<float>(frames));
  int done = 0;
  for (size_t b = 0; done < frames; ++b) {
    const uint32_t count = std::min<uint32_t>(blocks[b % blocks.size()], frames - done);
    std::vector<const float*> ins;
    std::vector<float*> outs;
    for (int c = 0; c < channels; ++c) {
      ins.push_back(in[c].data() + done);
      outs.push_back(out[c].data() + done);
    }
    host.Run(ins, outs, count);
    done += static_cast<int>(count);
  }
  if (latency != nullptr) *latency = host.Latency();
  return out;
}

// The effect's own frame size and history by rate, with a few other values of its own.
const Settings kOwnFrame = {{"internal_framesize_pot2", 0},
                            {"psd_est_history_len", 0},
                            {"gain_out_db", 6},
                            {"gain_funct_time_smooth", 0.99f},
                            {"bias_comp_factor", 10},
                            {"kaiser_win_param", 64},
                            {"speech_model", 1},
                            {"alpha_snr", 0.97f}};

TEST(Plugin, OutputDoesNotDependOnTheBlockSizes) {
  const auto in = TestSignal(4, 48000 * 2);
  for (const Settings& settings : {Settings{}, kOwnFrame}) {
    float latency = 0;
    const auto reference = Render(in, settings, {4096}, &latency);
    // The ports start as speech: 512 at 48 kHz.
    EXPECT_EQ(latency, settings.empty() ? 1024 : 2048);
    double energy = 0;
    for (float v : reference[1]) energy += v * v;
    EXPECT_GT(energy, 1.0);
    for (const std::vector<uint32_t>& blocks :
         std::vector<std::vector<uint32_t>>{{1}, {37}, {1000}, {1, 37, 1000, 4096, 333}}) {
      SCOPED_TRACE(::testing::Message()
                   << "blocks from " << blocks[0] << ", " << settings.size() << " settings");
      EXPECT_EQ(Render(in, settings, blocks, nullptr), reference);
    }
    // A host without the worker builds the effect inside run(): the same output.
    EXPECT_EQ(Render(in, settings, {37}, nullptr, false), reference);
  }
}

TEST(Plugin, ImpulseInBypassComesOutAtTheReportedLatency) {
  for (float frameSize : {0.0f, 256.0f, 4096.0f}) {
    const int frames = 48000;
    // A faint constant keeps the frames from digital silence, after which a frame fades in.
    std::vector<std::vector<float>> in(4, std::vector<float>(frames, 1e-4f));
    const int at = 20000;
    for (auto& channel : in) channel[at] = 0.5f;
    float latency = 0;
    const auto out = Render(
        in, {{"bypass", 1}, {"shelving_position", 2}, {"internal_framesize_pot2", frameSize}},
        {1, 37, 1000}, &latency);
    SCOPED_TRACE(::testing::Message()
                 << "frame size port " << frameSize << ", latency " << latency);
    EXPECT_EQ(latency, frameSize == 0 ? 2048 : 2 * frameSize);
    // After the first frames (the fade-in from the reset), the input comes out unchanged,
    // delayed by the latency: the impulse exactly there.
    const int delay = static_cast<int>(latency);
    for (int c = 0; c < 4; ++c)
      for (int i = 3 * delay; i < frames; ++i)
        ASSERT_NEAR(out[c][i], in[c][i - delay], 1e-7) << "channel " << c << " sample " << i;
    EXPECT_NEAR(out[0][at + delay], 0.5f, 1e-7);
  }
}

TEST(Plugin, RunAllocatesNothingAlsoAcrossAFrameSizeChange) {
  const auto in = TestSignal(4, 16384);
  ResetAllocationsCounted();
  std::unique_ptr<Lv2Host> made;
  {
    const CountAllocations counting;
    made = std::make_unique<Lv2Host>(Library(), kUri4, kRate, 4);
  }
  // The counter sees the plug-in's own allocations (its engine), so a zero below means none.
  ASSERT_GT(AllocationsCounted(), 0);
  Lv2Host& host = *made;
  host.Settle();
  std::vector<std::vector<float>> out(4, std::vector<float>(1000));
  std::vector<const float*> ins(4);
  std::vector<float*> outs(4);
  int offset = 0;
  for (int block = 0; block < 20; ++block) {
    SCOPED_TRACE(::testing::Message() << "block " << block);
    if (block == 4) host.Set("internal_framesize_pot2", 256);
    if (block == 6) host.Set("gain_out_db", -3);
    if (block == 7) host.Set("speech_model", 2);
    if (block == 8) host.Set("hp_gain", 6);
    if (block == 9) host.Set("algorithm_reset", 1);
    const uint32_t count = block % 2 == 0 ? 1000 : 37;
    for (int c = 0; c < 4; ++c) {
      ins[c] = in[c].data() + offset;
      outs[c] = out[c].data();
    }
    ResetAllocationsCounted();
    {
      const CountAllocations counting;
      host.RunOnly(ins, outs, count);
    }
    EXPECT_EQ(AllocationsCounted(), 0) << "in run()";
    // The worker's jobs (building and freeing effects) run on its own thread and may allocate;
    // the delivery of its answers runs on the audio thread and must not.
    while (host.WorkPending()) {
      host.DoJobs();
      {
        const CountAllocations counting;
        host.DeliverAnswers();
      }
      EXPECT_EQ(AllocationsCounted(), 0) << "in work_response()";
    }
    // The old effect is heard (and its latency holds) until the new one has its own output.
    if (block == 5) {
      EXPECT_EQ(host.Latency(), 1024);
    }
    if (block == 7) {
      EXPECT_EQ(host.Latency(), 512);
    }
    offset += static_cast<int>(count);
  }
  // "Algorithm Reset" chose the frame size by rate again: 1024 at 48 kHz.
  EXPECT_EQ(host.Latency(), 2048);
}

TEST(Plugin, StateBringsBackTheSettingsNoPortCarries) {
  const auto in = TestSignal(4, 24000);
  Lv2Host first(Library(), kUri4, kRate, 4);
  auto state = first.Save();
  ASSERT_EQ(state.count("urn:voxclean:lv2:state#bandWeightsOn"), 1u);
  // Band weighting on with a few band gains, as a saved project might hold.
  auto& on = state["urn:voxclean:lv2:state#bandWeightsOn"].value;
  on.assign(4, 0);
  on[0] = 1;
  auto& gains = state["urn:voxclean:lv2:state#bandGainsDb"].value;
  double band[30];
  std::memcpy(band, gains.data() + 8, sizeof band);
  band[20] = -12;
  band[25] = 6;
  std::memcpy(gains.data() + 8, band, sizeof band);
  first.Restore(state);
  EXPECT_EQ(first.Save().at("urn:voxclean:lv2:state#bandGainsDb").value, gains);

  Lv2Host second(Library(), kUri4, kRate, 4);
  second.Restore(first.Save());
  Lv2Host plain(Library(), kUri4, kRate, 4);
  std::vector<std::vector<float>> a(4, std::vector<float>(24000)), b = a, c = a;
  std::vector<const float*> ins;
  std::vector<float*> outA, outB, outC;
  for (int ch = 0; ch < 4; ++ch) {
    ins.push_back(in[ch].data());
    outA.push_back(a[ch].data());
    outB.push_back(b[ch].data());
    outC.push_back(c[ch].data());
  }
  first.Run(ins, outA, 24000);
  second.Run(ins, outB, 24000);
  plain.Run(ins, outC, 24000);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);  // the band weights changed the output
}

}  // namespace
