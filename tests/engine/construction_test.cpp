// What construction derives from the host's answers.
#include "gtest/gtest.h"
#include "tests/support/direct_host.h"

namespace {

TEST(Construction, DerivesSizesFromTheSampleRate) {
  struct Case {
    int32_t rate, N, L, K, history, transient;
    double highShelf;
  };
  const Case cases[] = {
      {8000, 256, 512, 257, 48, 31, 4000},     {16000, 256, 512, 257, 95, 62, 6000},
      {22050, 256, 512, 257, 130, 86, 6000},   {32000, 512, 1024, 513, 95, 62, 6000},
      {44100, 1024, 2048, 1025, 66, 43, 6000}, {48000, 1024, 2048, 1025, 71, 46, 6000},
      {96000, 256, 512, 257, 563, 375, 6000},  // beyond the 500 a control allows: kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    DirectHostConfig config;
    config.sampleRate = c.rate;
    DirectEffect effect(CreateDirectEffect(config));
    ASSERT_NE(nullptr, effect);
    EXPECT_EQ(c.N, effect->internalFrameSize);
    EXPECT_EQ(c.L, effect->fftLength);
    EXPECT_EQ(c.K, effect->binCount);
    EXPECT_EQ(c.history, effect->historyLength);
    EXPECT_EQ(c.transient, effect->transientFrames);
    EXPECT_EQ(c.highShelf, effect->hpShelf.frequency);
    EXPECT_EQ(50.0, effect->lpShelf.frequency);
    EXPECT_TRUE(effect->engineReady);
  }
}

TEST(Construction, SampleTypeTwoMeansThirtyTwoBitFullScale) {
  for (int32_t type : {0, 1, 2, 3}) {
    SCOPED_TRACE(type);
    DirectHostConfig config;
    config.sampleType = type;
    DirectEffect effect(CreateDirectEffect(config));
    const double scale = type == 2 ? 2147483392.0 : 32768.0;
    EXPECT_EQ(scale, effect->sampleScale);
    EXPECT_EQ(1.0 / scale, effect->inputScale);
  }
}

TEST(Construction, FailsCleanlyWhenTheHistoryCannotBeHad) {
  // 1.5 s of frames at this rate is 12.6 million frames of 257 bins per channel.
  DirectHostConfig config;
  config.sampleRate = 2147483647;
  EXPECT_EQ(nullptr, CreateDirectEffect(config));
}

TEST(Construction, StartsWithEmptyPresetsAndTheThirdOctaveTables) {
  DirectHostConfig config;
  DirectEffect effect(CreateDirectEffect(config));
  for (const PresetRecord& preset : effect->presets) EXPECT_EQ(1, preset.empty);
  EXPECT_EQ(0, effect->activePreset);
  EXPECT_EQ(1200, effect->bandNominalFreqs[17]);
  EXPECT_EQ(20158.0, effect->bandCentreFreqs[29]);
}

}  // namespace
