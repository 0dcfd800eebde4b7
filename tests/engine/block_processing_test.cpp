// Block processing and engine state, observed on the effect object itself.
#include <cmath>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/direct_host.h"

namespace {

// One host frame of pins for the effect's channels.
struct Frame {
  Frame(int channels, int length)
      : in(channels, std::vector<double>(length, 0.0)),
        out(channels, std::vector<double>(length, 0.0)),
        records(2 * channels) {
    for (int c = 0; c < channels; ++c) {
      records[c].samples = in[c].data();
      records[channels + c].samples = out[c].data();
      inputs.push_back(&records[c]);
      outputs.push_back(&records[channels + c]);
    }
  }
  std::vector<std::vector<double>> in, out;
  std::vector<PinBuffer> records;
  std::vector<PinBuffer*> inputs, outputs;
};

DirectEffect Effect(int32_t rate, int32_t frame) {
  static DirectHostConfig config;  // the direct host reads it only during construction
  config.sampleRate = rate;
  config.frameSize = frame;
  DirectEffect effect(CreateDirectEffect(config));
  effect->ResetState();
  return effect;
}

TEST(Activity, ClassesFollowTheFramesExtremes) {
  struct Case {
    double level;  // the largest magnitude after input scaling
    int32_t expected;
  };
  const Case cases[] = {{0.0, ACTIVITY_SILENT},
                        {0.004, ACTIVITY_QUIET},
                        {-0.004, ACTIVITY_QUIET},
                        {0.005, ACTIVITY_ACTIVE},
                        {-0.005, ACTIVITY_ACTIVE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    DirectEffect effect = Effect(16000, 256);
    Frame frame(2, 256);
    frame.in[0][100] = c.level * effect->sampleScale;
    effect->Process(frame.inputs.data(), frame.outputs.data());
    EXPECT_EQ(c.expected, effect->activity[0]);
    EXPECT_EQ(ACTIVITY_SILENT, effect->activity[1]);
    EXPECT_EQ(c.expected == ACTIVITY_SILENT ? 1 : 0, effect->restartFade[0]);
    EXPECT_EQ(1, effect->restartFade[1]);  // digital silence sets the fade-in again
  }
}

TEST(OutputGain, RampsTowardsTheTargetAndIsCutThere) {
  DirectEffect effect = Effect(16000, 256);
  const double target = std::pow(10.0, 0.3);  // "Gain Out [dB]" 6
  Frame frame(2, 256);
  int passedAt = 0;
  for (int m = 1; m <= 400; ++m) {
    for (int i = 0; i < 256; ++i) frame.in[0][i] = 8000.0 * std::sin(0.3 * (m * 256 + i));
    effect->Process(frame.inputs.data(), frame.outputs.data());
    if (passedAt == 0 && effect->outputGainCurrent >= target) passedAt = m;
  }
  EXPECT_EQ(358, passedAt);  // and is cut to it at the next frame
  EXPECT_EQ(target, effect->outputGainCurrent);

  // A frame with no active channel sets the gain back to 1.0 before the ramp step (the first
  // silent block still holds the signal's last half).
  Frame silent(2, 256);
  effect->Process(silent.inputs.data(), silent.outputs.data());
  EXPECT_EQ(target, effect->outputGainCurrent);
  effect->Process(silent.inputs.data(), silent.outputs.data());
  EXPECT_DOUBLE_EQ(0.995 + 0.005 * 1.1 * target, effect->outputGainCurrent);
}

TEST(OutputGain, FirstFrameAfterResetOrBypassIsWrittenAtUnity) {
  DirectEffect effect = Effect(16000, 256);
  Frame frame(2, 256);
  const auto run = [&] {
    for (int i = 0; i < 256; ++i) frame.in[0][i] = 8000.0 * std::sin(0.3 * i);
    effect->Process(frame.inputs.data(), frame.outputs.data());
  };
  EXPECT_EQ(1, effect->unityFirstFrame);
  run();
  EXPECT_EQ(0, effect->unityFirstFrame);
  int32_t on = 1, off = 0;
  effect->SetControlValue(8, &on);
  run();  // bypass writes at unity and leaves the flag as it is
  EXPECT_EQ(0, effect->unityFirstFrame);
  effect->SetControlValue(8, &off);
  EXPECT_EQ(1, effect->unityFirstFrame);
  run();
  EXPECT_EQ(0, effect->unityFirstFrame);
  effect->SetControlValue(8, &off);  // no equality test: set again
  EXPECT_EQ(1, effect->unityFirstFrame);
}

TEST(ResizeEngine, LimitsAndRoundsTheRequest) {
  struct Case {
    int32_t hostFrame, request, N;
  };
  const Case cases[] = {{4096, 300, 512},
                        {4096, 8, 16},
                        {1024, 5000, 1024},
                        {32768, 30000, 16384},
                        {4096, 4096, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hostFrame << " " << c.request);
    DirectEffect effect = Effect(44100, c.hostFrame);
    effect->frameCounter = 7;
    effect->ResizeEngine(c.request);
    EXPECT_EQ(c.N, effect->internalFrameSize);
    EXPECT_EQ(2 * c.N, effect->fftLength);
    EXPECT_EQ(c.N + 1, effect->binCount);
    EXPECT_EQ(0, effect->frameCounter);  // even a rebuild at the same N restarts the count
    EXPECT_TRUE(effect->engineReady);
  }
  DirectEffect effect = Effect(44100, 4096);
  effect->frameCounter = 7;
  effect->ResizeEngine(1024);  // the current N: nothing happens
  EXPECT_EQ(7, effect->frameCounter);
}

TEST(ResizeEngine, RebuiltChannelsStartFromTheirResetValues) {
  // A host frame of 512 at 48 kHz halves N. Channel 0 is quiet in the first frame after the
  // rebuild and active afterwards: it must pass through the identity filter, and stay finite.
  DirectEffect effect = Effect(48000, 1024);
  effect->outputGainCurrent = 1.5;  // a ramp under way
  effect->FrameSizeChanged(512, 1);
  ASSERT_EQ(512, effect->internalFrameSize);
  EXPECT_EQ(1.5, effect->outputGainCurrent);                   // a rebuild does not restart the run
  EXPECT_NEAR(0.9480519481, effect->initialSmoothing, 1e-10);  // c = 37.5 for the new N
  for (const ChannelBuffers& channel : effect->channels) {
    EXPECT_EQ(1.0, channel.irState[256]);
    EXPECT_EQ(1e-18, channel.noisePsd[0]);
  }
  Frame frame(2, 512);
  for (int block = 0; block < 8; ++block) {
    const double level = block == 0 ? 50.0 : 5000.0;
    for (int i = 0; i < 512; ++i) frame.in[0][i] = level * std::sin(0.2 * (block * 512 + i));
    effect->Process(frame.inputs.data(), frame.outputs.data());
    for (double y : frame.out[0]) ASSERT_TRUE(std::isfinite(y));
  }
}

TEST(ResetState, PutsEveryChannelIntoItsResetValues) {
  DirectEffect effect = Effect(48000, 1024);
  EXPECT_NEAR(0.8987341772, effect->initialSmoothing, 1e-10);
  EXPECT_EQ(46, effect->transientFrames);
  for (const ChannelBuffers& channel : effect->channels) {
    for (int j = 0; j < 1024; ++j) EXPECT_EQ(j == 512 ? 1.0 : 0.0, channel.irState[j]);
    for (double lambda : channel.noisePsd) EXPECT_EQ(1e-18, lambda);
    for (double gain : channel.smoothedGain) EXPECT_EQ(1.0, gain);
  }
  DirectEffect small = Effect(16000, 1024);
  EXPECT_NEAR(0.9230769231, small->initialSmoothing, 1e-10);
  EXPECT_EQ(62, small->transientFrames);
}

TEST(EngineBuffers, WindowsAndAdvanceFactors) {
  DirectEffect effect = Effect(48000, 16);
  effect->ResizeEngine(16);
  ASSERT_EQ(16, effect->internalFrameSize);
  const std::vector<double>& w = effect->frameWindow;
  EXPECT_EQ(0.0, w[0]);
  EXPECT_EQ(0.0, w[31]);
  EXPECT_DOUBLE_EQ(1.0, w[15]);
  EXPECT_DOUBLE_EQ(1.0, w[16]);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(1.0, w[i] * w[i] + w[i + 16] * w[i + 16], 1e-15);
  const std::vector<double>& a = effect->advanceFactors;
  EXPECT_EQ(1.0, a[0]);
  EXPECT_EQ(1.0, a[31]);
  EXPECT_NEAR(0.0, a[1], 1e-15);
  EXPECT_NEAR(1.0, a[2], 1e-15);
  EXPECT_NEAR(-1.0, a[3], 1e-15);
  EXPECT_NEAR(0.0, a[4], 1e-15);
}

TEST(EngineBuffers, KaiserParameterBeyondSinglePrecisionKeepsTheWindowFinite) {
  DirectEffect effect = Effect(48000, 1024);
  effect->kaiserParam = 1e300;
  effect->ResizeEngine(512);
  ASSERT_TRUE(effect->engineReady);
  for (double w : effect->kaiserWindow) ASSERT_TRUE(std::isfinite(w));
  EXPECT_EQ(1.0, effect->kaiserWindow[256]);
}

TEST(EngineBuffers, AnAbsurdHistoryForAllChannelsFailsCleanly) {
  // 64 channels of 234,376 frames (1.5 s at 40 MHz) of 257 bins would be 31 GB.
  DirectEffect effect = Effect(16000, 1024);
  effect->ReleaseHistory();
  effect->historyLength = 234376;
  effect->ReleaseChannels();
  effect->channelCount = 64;
  EXPECT_FALSE(effect->AllocateChannels());
  EXPECT_FALSE(effect->engineReady);
  Frame frame(2, 1024);
  frame.out[0][0] = 42.0;
  EXPECT_EQ(1, effect->Process(frame.inputs.data(), frame.outputs.data()));
  EXPECT_EQ(42.0, frame.out[0][0]);
}

TEST(EngineBuffers, ReleasingTwiceIsHarmless) {
  DirectEffect effect = Effect(48000, 1024);
  effect->ReleaseEngine();
  effect->ReleaseEngine();
  EXPECT_FALSE(effect->engineReady);
  Frame frame(2, 1024);
  frame.out[0][0] = 42.0;
  EXPECT_EQ(1, effect->Process(frame.inputs.data(), frame.outputs.data()));
  EXPECT_EQ(42.0, frame.out[0][0]);  // nothing runs on a released engine
  ASSERT_TRUE(effect->AllocateEngine());
  EXPECT_TRUE(effect->engineReady);
}

}  // namespace
