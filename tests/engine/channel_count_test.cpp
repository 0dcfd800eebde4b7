// A channel-count change rebuilds every channel: the engine starts again from its reset values.
#include "gtest/gtest.h"
#include "tests/engine/engine_fixture.h"

namespace {

TEST(ChannelCount, RebuiltChannelsStartAFreshRun) {
  std::unique_ptr<Engine> effect = MakeEngine(48000);
  effect->frameCounter = 5000;  // a long run before the change
  ASSERT_TRUE(effect->SetChannelCount(3));
  ASSERT_EQ(3, effect->settings.channelCount);
  ASSERT_EQ(3u, effect->channels.size());
  ASSERT_TRUE(effect->engineReady);
  // A running count would search the whole new, zero history and keep the noise estimate at its
  // floor for D frames; a fresh run starts with the single-frame minimum.
  EXPECT_EQ(0, effect->frameCounter);
  for (const ChannelState& channel : effect->channels) {
    EXPECT_EQ(1.0, channel.irState[effect->settings.internalFrameSize / 2]);
    EXPECT_EQ(1e-18, channel.noisePsd[0]);
    EXPECT_EQ(2u, channel.lpShelf.upStream.size());
  }
}

}  // namespace
