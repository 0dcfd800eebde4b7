// A channel-count change rebuilds every channel: the engine starts again from its reset values.
#include "gtest/gtest.h"
#include "tests/support/direct_host.h"

namespace {

TEST(ChannelCount, RebuiltChannelsStartAFreshRun) {
  DirectHostConfig config;
  DirectEffect effect(CreateDirectEffect(config));
  effect->ResetState();
  effect->frameCounter = 5000;  // a long run before the change
  int32_t channels = 3;
  effect->SetControlValue(13, &channels);
  ASSERT_EQ(3, effect->channelCount);
  ASSERT_TRUE(effect->engineReady);
  // A running count would search the whole new, zero history and keep the noise estimate at its
  // floor for D frames; a fresh run starts with the single-frame minimum.
  EXPECT_EQ(0, effect->frameCounter);
  for (const ChannelBuffers& channel : effect->channels) {
    EXPECT_EQ(1.0, channel.irState[effect->internalFrameSize / 2]);
    EXPECT_EQ(1e-18, channel.noisePsd[0]);
  }
}

}  // namespace
