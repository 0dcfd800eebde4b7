// How port values reach the effect: the speech model's shape values, the by-rate choices and
// the changes that need a new effect.
#include "lv2/effect_core.h"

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

}  // namespace
