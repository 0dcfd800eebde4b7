// What a new engine derives from the sample rate.
#include "gtest/gtest.h"
#include "tests/engine/engine_fixture.h"

namespace {

TEST(Construction, DerivesSizesFromTheSampleRate) {
  struct Case {
    int32_t rate, N, L, K, history, transient;
    double highShelf;
  };
  // L is 2N and K is N + 1 in every row. The transient is the whole frames in one second: 48000 /
  // 1024 = 46.875 gives 46. N does not keep growing with the rate: it is 256 again at 96000, hence
  // the long history there.
  const Case cases[] = {
      {8000, 256, 512, 257, 48, 31, 4000},     {16000, 256, 512, 257, 95, 62, 6000},
      {22050, 256, 512, 257, 130, 86, 6000},   {32000, 512, 1024, 513, 95, 62, 6000},
      {44100, 1024, 2048, 1025, 66, 43, 6000}, {48000, 1024, 2048, 1025, 71, 46, 6000},
      {96000, 256, 512, 257, 563, 375, 6000},  // beyond the 500 a control allows: kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    std::unique_ptr<Engine> effect = MakeEngine(c.rate);
    EXPECT_EQ(c.N, effect->settings.internalFrameSize);
    EXPECT_EQ(c.L, effect->settings.fftLength);
    EXPECT_EQ(c.K, effect->settings.binCount);
    EXPECT_EQ(c.history, effect->settings.historyLength);
    EXPECT_EQ(c.transient, effect->settings.transientFrames);
    EXPECT_EQ(c.highShelf, effect->settings.hpShelf.frequency);
    EXPECT_EQ(50.0, effect->settings.lpShelf.frequency);
    // MakeEngine drops the result of Allocate, so a failed allocation would show only here.
    EXPECT_TRUE(effect->engineReady);
  }
}

TEST(Construction, FailsCleanlyWhenTheHistoryCannotBeHad) {
  // 1.5 s of frames at this rate is 12.6 million frames of 257 bins per channel.
  Engine engine;
  // The largest int32_t rate; at 8 bytes a bin the history would take about 26 GB per channel.
  engine.settings = DefaultSettings(2147483647);
  // The failure must come back as false: an exception leaving Allocate would fail the test.
  EXPECT_FALSE(engine.Allocate());
  EXPECT_FALSE(engine.Ready());
}

TEST(Construction, HasTheThirdOctaveTables) {
  // No settings and no Allocate here: the tables must be filled by construction alone.
  Engine engine;
  EXPECT_EQ(1200, engine.bandNominalFreqs[17]);
  EXPECT_EQ(20158.0, engine.bandCentreFreqs[29]);
}

}  // namespace
