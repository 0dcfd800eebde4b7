// How port values reach the effect: the speech model's shape values, the by-rate choices and
// the changes that need a new effect.
#include "lv2/effect_core.h"

#include <cmath>
#include <vector>

#include "gtest/gtest.h"

namespace {

int Port(const char* symbol) {
  return FindControlPort(symbol);
}

TEST(EffectCore, MuAndNActOnlyWithTheUserSetModel) {
  auto core = EffectCore::Create(48000, 2, nullptr, false);
  ASSERT_NE(core, nullptr);
  PortValues ports = core->Settings().ports;
  const HiddenSettings hidden = core->Settings().hidden;
  // "Super-Gaussian (Laplace Approx)" brings mu 2.5 and n 1.0, whatever the mu and n ports say.
  ports.value[Port("speech_model")] = 3;
  ports.value[Port("super_gaussian_linear_val_mu")] = 5;
  core->ApplyLive(ports, hidden);
  EXPECT_EQ(core->ReadControl(2), 2.5);
  EXPECT_EQ(core->ReadControl(3), 1.0);
  // "Super-Gaussian (user set)" takes the ports.
  ports.value[Port("speech_model")] = 0;
  core->ApplyLive(ports, hidden);
  EXPECT_EQ(core->ReadControl(2), 5.0);
  EXPECT_EQ(core->ReadControl(3), 0.126);
  ports.value[Port("super_gaussian_exp_value_n")] = 0.5;
  core->ApplyLive(ports, hidden);
  EXPECT_EQ(core->ReadControl(3), 0.5);
}

TEST(EffectCore, FrameSizeAndHistoryByRate) {
  struct Case {
    int32_t rate;
    double frameSizePort, historyPort;
    int32_t frameSize, history;
  };
  // 0: the effect's own choice (1.5 s of history, rounded up); -1: the first named set
  // (speech: 128 at 16 kHz, 512 at 48 kHz, 0.7 s of history, rounded to nearest).
  const Case cases[] = {{48000, 0, 0, 1024, 71},   {16000, 0, 0, 256, 95},
                        {48000, -1, -1, 512, 66},  {16000, -1, -1, 128, 88},
                        {44100, -1, -1, 512, 60},  {8000, -1, -1, 256, 22},
                        {48000, 300, 40, 512, 40}, {48000, 512, 0, 512, 142}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.rate << " Hz, ports " << c.frameSizePort << ", " << c.historyPort);
    auto defaults = EffectCore::Create(c.rate, 2, nullptr, false);
    EffectSettings settings = defaults->Settings();
    settings.ports.value[Port("internal_framesize_pot2")] = c.frameSizePort;
    settings.ports.value[Port("psd_est_history_len")] = c.historyPort;
    auto core = EffectCore::Create(c.rate, 2, &settings, false);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->FrameSize(), c.frameSize);
    EXPECT_EQ(core->ReadControl(4), c.history);
    EXPECT_EQ(core->Latency(), 2 * c.frameSize);
  }
}

TEST(EffectCore, OnlyFrameSizeHistoryAndShelvingOrderNeedANewEffect) {
  auto core = EffectCore::Create(48000, 4, nullptr, false);
  for (int i = 0; i < kControlPortCount; ++i) {
    PortValues ports = core->Settings().ports;
    ports.value[i] += 1;
    const PortKind kind = kControlPorts[i].kind;
    const bool rebuilds =
        kind == PortKind::FrameSize || kind == PortKind::History || kind == PortKind::ShelfOrder;
    EXPECT_EQ(core->NeedsRebuild(ports), rebuilds) << PortSymbol(kControlPorts[i]);
  }
}

// Effects made one after another alternate in when they process a frame that a host block
// completes (at once, or at the start of the next block): both give the same output, also
// where a port changes between two blocks at a frame's end.
TEST(EffectCore, EffectsMadeInTurnGiveTheSameOutputWithChangesBetweenBlocks) {
  auto first = EffectCore::Create(48000, 2, nullptr, false);
  auto second = EffectCore::Create(48000, 2, nullptr, false);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(first->FrameSize(), 1024);
  PortValues ports = first->Settings().ports;
  const HiddenSettings hidden = first->Settings().hidden;
  constexpr uint32_t kBlock = 256;
  std::vector<std::vector<float>> out(2, std::vector<float>(48000));
  std::vector<float> in(48000), left(kBlock), right(kBlock);
  for (size_t i = 0; i < in.size(); ++i)
    in[i] = static_cast<float>(0.2 * std::sin(0.03 * i) + 0.01 * std::sin(1.7 * i * i));
  for (int e = 0; e < 2; ++e) {
    EffectCore& core = e == 0 ? *first : *second;
    PortValues live = ports;
    for (size_t done = 0; done + kBlock <= in.size(); done += kBlock) {
      // After the block that completes frame 20 (and so on), the output gain moves.
      if (done % 1024 == 0 && done / 1024 % 20 == 0) {
        live.value[Port("gain_out_db")] = static_cast<double>(done / 1024 % 7);
        core.ApplyLive(live, hidden);
      }
      const float* ins[] = {in.data() + done, in.data() + done};
      float* outs[] = {out[e].data() + done, right.data()};
      core.Run(ins, outs, kBlock);
    }
  }
  EXPECT_EQ(out[0], out[1]);
}

}  // namespace
