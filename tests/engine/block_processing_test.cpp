// Block processing and engine state, observed on the engine itself.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gtest/gtest.h"
#include "tests/engine/engine_fixture.h"

namespace {

std::unique_ptr<Engine> Effect(int32_t rate) {
  return MakeEngine(rate);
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
    std::unique_ptr<Engine> effect = Effect(16000);
    Frame frame(2, 256);
    frame.in[0][100] = c.level * effect->settings.sampleScale;
    frame.RunThrough(*effect);
    EXPECT_EQ(c.expected, effect->channels[0].activity);
    EXPECT_EQ(ACTIVITY_SILENT, effect->channels[1].activity);
    EXPECT_EQ(c.expected == ACTIVITY_SILENT ? 1 : 0, effect->channels[0].restartFade);
    EXPECT_EQ(1, effect->channels[1].restartFade);  // digital silence sets the fade-in again
  }
}

TEST(OutputGain, RampsTowardsTheTargetAndIsCutThere) {
  std::unique_ptr<Engine> effect = Effect(16000);
  const double target = std::pow(10.0, 0.3);  // "Gain Out [dB]" 6
  Frame frame(2, 256);
  int passedAt = 0;
  for (int m = 1; m <= 400; ++m) {
    for (int i = 0; i < 256; ++i) frame.in[0][i] = 8000.0 * std::sin(0.3 * (m * 256 + i));
    frame.RunThrough(*effect);
    if (passedAt == 0 && effect->outputGainCurrent >= target) passedAt = m;
  }
  EXPECT_EQ(358, passedAt);  // and is cut to it at the next frame
  EXPECT_EQ(target, effect->outputGainCurrent);

  // A frame with no active channel sets the gain back to 1.0 before the ramp step (the first
  // silent block still holds the signal's last half).
  Frame silent(2, 256);
  silent.RunThrough(*effect);
  EXPECT_EQ(target, effect->outputGainCurrent);
  silent.RunThrough(*effect);
  EXPECT_DOUBLE_EQ(0.995 + 0.005 * 1.1 * target, effect->outputGainCurrent);
}

TEST(Resize, RebuiltChannelsStartFromTheirResetValues) {
  // Halving N at 48 kHz. Channel 0 is quiet in the first frame after the
  // rebuild and active afterwards: it must pass through the identity filter, and stay finite.
  std::unique_ptr<Engine> effect = Effect(48000);
  effect->outputGainCurrent = 1.5;  // a ramp under way
  ASSERT_TRUE(effect->Resize(512));
  ASSERT_EQ(512, effect->settings.internalFrameSize);
  EXPECT_EQ(1.5, effect->outputGainCurrent);                   // a rebuild does not restart the run
  EXPECT_NEAR(0.9480519481, effect->initialSmoothing, 1e-10);  // c = 37.5 for the new N
  for (const ChannelState& channel : effect->channels) {
    EXPECT_EQ(1.0, channel.irState[256]);
    EXPECT_EQ(1e-18, channel.noisePsd[0]);
  }
  Frame frame(2, 512);
  for (int block = 0; block < 8; ++block) {
    const double level = block == 0 ? 50.0 : 5000.0;
    for (int i = 0; i < 512; ++i) frame.in[0][i] = level * std::sin(0.2 * (block * 512 + i));
    frame.RunThrough(*effect);
    for (double y : frame.out[0]) ASSERT_TRUE(std::isfinite(y));
  }
}

TEST(ResetState, PutsEveryChannelIntoItsResetValues) {
  std::unique_ptr<Engine> effect = Effect(48000);
  EXPECT_NEAR(0.8987341772, effect->initialSmoothing, 1e-10);
  EXPECT_EQ(46, effect->settings.transientFrames);
  for (const ChannelState& channel : effect->channels) {
    for (int j = 0; j < 1024; ++j) EXPECT_EQ(j == 512 ? 1.0 : 0.0, channel.irState[j]);
    for (double lambda : channel.noisePsd) EXPECT_EQ(1e-18, lambda);
    for (double gain : channel.smoothedGain) EXPECT_EQ(1.0, gain);
  }
  std::unique_ptr<Engine> small = Effect(16000);
  EXPECT_NEAR(0.9230769231, small->initialSmoothing, 1e-10);
  EXPECT_EQ(62, small->settings.transientFrames);
}

TEST(EngineBuffers, Windows) {
  std::unique_ptr<Engine> effect = Effect(48000);
  ASSERT_TRUE(effect->Resize(16));
  ASSERT_EQ(16, effect->settings.internalFrameSize);
  const BufferView& w = effect->frameWindow;
  EXPECT_EQ(0.0, w[0]);
  EXPECT_EQ(0.0, w[31]);
  EXPECT_DOUBLE_EQ(1.0, w[15]);
  EXPECT_DOUBLE_EQ(1.0, w[16]);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(1.0, w[i] * w[i] + w[i + 16] * w[i + 16], 1e-15);
}

TEST(EngineBuffers, KaiserParameterBeyondSinglePrecisionKeepsTheWindowFinite) {
  std::unique_ptr<Engine> effect = Effect(48000);
  effect->settings.kaiserParam = 1e300;
  effect->Resize(512);
  ASSERT_TRUE(effect->engineReady);
  for (double w : effect->kaiserWindow) ASSERT_TRUE(std::isfinite(w));
  EXPECT_EQ(1.0, effect->kaiserWindow[256]);
}

TEST(EngineBuffers, AnAbsurdHistoryForAllChannelsFailsCleanly) {
  // 64 channels of 234,376 frames (1.5 s at 40 MHz) of 257 bins would be 31 GB.
  std::unique_ptr<Engine> effect = Effect(16000);
  effect->ReleaseHistory();
  effect->settings.historyLength = 234376;
  EXPECT_FALSE(effect->SetChannelCount(64));
  EXPECT_FALSE(effect->engineReady);
  Frame frame(2, 1024);
  frame.out[0][0] = 42.0;
  frame.RunThrough(*effect);
  EXPECT_EQ(42.0, frame.out[0][0]);
}

// A history beyond the limit when the engine is built (617 MB a channel) leaves it waiting with
// its other buffers laid out; a history that fits then runs exactly as an engine built with it.
TEST(EngineBuffers, AHistoryThatFitsAfterOneThatDidNotRunsAsAFreshEngine) {
  std::unique_ptr<Engine> fresh = Effect(16000);
  auto effect = std::make_unique<Engine>();
  effect->settings = DefaultSettings(16000);
  const int32_t history = effect->settings.historyLength;
  effect->settings.historyLength = 300000;
  EXPECT_FALSE(effect->Allocate());
  EXPECT_FALSE(effect->engineReady);
  ASSERT_TRUE(effect->SetHistoryLength(history));
  effect->Reset();
  ASSERT_TRUE(effect->engineReady);
  Frame a(2, 256), b(2, 256);
  for (int block = 0; block < 40; ++block) {
    const std::vector<double> noise = RandomValues(256, -3000.0, 3000.0, block + 1);
    for (Frame* frame : {&a, &b}) {
      for (std::vector<double>& in : frame->in) std::copy(noise.begin(), noise.end(), in.begin());
    }
    a.RunThrough(*fresh);
    b.RunThrough(*effect);
    ASSERT_EQ(a.out, b.out) << "block " << block;
  }
}

// The same noise in every channel of both frames, run through both engines block by block: the
// outputs agree bit for bit. Blocks 10 to 19 are silent, so that the noise estimate later looks
// at history rows that no frame has written.
void ExpectTheSameOutput(Engine& expected, Engine& engine, int channels, int blocks) {
  const int N = expected.settings.internalFrameSize;
  Frame a(channels, N), b(channels, N);
  for (int block = 0; block < blocks; ++block) {
    const double level = block >= 10 && block < 20 ? 0.0 : 3000.0;
    for (int c = 0; c < channels; ++c) {
      const std::vector<double> noise = RandomValues(N, -level, level, block * 64 + c + 1);
      std::copy(noise.begin(), noise.end(), a.in[c].begin());
      std::copy(noise.begin(), noise.end(), b.in[c].begin());
    }
    a.RunThrough(expected);
    b.RunThrough(engine);
    ASSERT_EQ(a.out, b.out) << "block " << block;
  }
}

// An engine built directly at N and D (and C channels).
std::unique_ptr<Engine> BuiltAt(int32_t rate, int32_t N, int32_t history, int32_t channels) {
  auto engine = std::make_unique<Engine>();
  engine->settings = DefaultSettings(rate);
  engine->settings.internalFrameSize = N;
  engine->settings.fftLength = 2 * N;
  engine->settings.binCount = N + 1;
  engine->settings.historyLength = history;
  engine->settings.channelCount = channels;
  EXPECT_TRUE(engine->Allocate());
  return engine;
}

// Every buffer's values, the frame-shared ones and then each channel's.
std::vector<std::vector<double>> BufferValues(const Engine& e) {
  std::vector<std::vector<double>> values;
  for (const BufferView* buffer :
       {&e.bandWeights, &e.kaiserWindow, &e.frameWindow, &e.periodogram, &e.smoothingOutput,
        &e.scratch1, &e.scratch2, &e.prioriSnrSum, &e.rootSnrSum, &e.irBuffer, &e.commonAmplitude,
        &e.outputFrame, &e.secondPeriodogram, &e.secondSmoothingOutput, &e.secondScratch1,
        &e.secondIrBuffer}) {
    values.push_back(Values(*buffer));
  }
  for (const ChannelState& channel : e.channels) {
    for (const BufferView* buffer :
         {&channel.analysisFrame, &channel.previousHalf, &channel.noisePsd, &channel.smoothedPsd,
          &channel.prioriSnr, &channel.posterioriSnr, &channel.gainRoot, &channel.cleanPower,
          &channel.smoothedGain, &channel.overlapTail, &channel.irState}) {
      values.push_back(Values(*buffer));
    }
  }
  return values;
}

// A rebuild whose layout fits the block the engine holds lays it out there (the block of a
// smaller frame, a shorter history, fewer channels), and the engine then runs exactly as one
// built at the new sizes, whatever the block held from the audio before: the rebuilt buffers
// hold their initial values and the histories zeros.
TEST(EngineBuffers, ARebuildInTheBlockHeldRunsAsAFreshEngine) {
  struct Case {
    const char* change;
    int32_t N, history, channels;
  };
  // Histories longer than the initial transient (62 frames at N = 256, 125 at 128), so that
  // the noise estimate reads rows that no frame has written.
  for (const Case& c : {Case{"frame", 128, 200, 3}, Case{"history", 256, 150, 3},
                        Case{"frame and history", 128, 300, 3}, Case{"channels", 256, 200, 2}}) {
    SCOPED_TRACE(c.change);
    std::unique_ptr<Engine> effect = BuiltAt(16000, 256, 200, 3);
    std::unique_ptr<Engine> before = BuiltAt(16000, 256, 200, 3);
    ExpectTheSameOutput(*before, *effect, 3, 150);
    const double* block = effect->storage.Data();
    if (c.N != 256) {
      ASSERT_TRUE(effect->Resize(c.N));
    }
    if (c.history != 200) {
      ASSERT_TRUE(effect->SetHistoryLength(c.history));
    }
    if (c.channels != 3) {
      ASSERT_TRUE(effect->SetChannelCount(c.channels));
    }
    effect->Reset();
    EXPECT_EQ(block, effect->storage.Data());
    std::unique_ptr<Engine> fresh = BuiltAt(16000, c.N, c.history, c.channels);
    // A new frame size rebuilds every buffer, which then holds its initial value.
    if (c.N != 256) {
      EXPECT_EQ(BufferValues(*fresh), BufferValues(*effect));
    }
    ExpectTheSameOutput(*fresh, *effect, c.channels, 250);
  }
}

// Before the engine is allocated, the size changes only set the sizes: the allocation then
// builds it once, at them, as the changes would have rebuilt it.
TEST(EngineBuffers, SizesSetBeforeTheAllocationBuildTheEngineOnce) {
  Engine engine;
  engine.settings = DefaultSettings(48000);
  ASSERT_TRUE(engine.Resize(512));
  ASSERT_TRUE(engine.SetHistoryLength(66));
  ASSERT_TRUE(engine.SetChannelCount(3));
  EXPECT_TRUE(engine.storage.Empty());
  EXPECT_TRUE(engine.channels.empty());
  EXPECT_FALSE(engine.Ready());
  EXPECT_EQ(1024, engine.settings.fftLength);
  EXPECT_EQ(513, engine.settings.binCount);
  EXPECT_EQ(TransientFrames(engine.settings), engine.settings.transientFrames);
  ASSERT_TRUE(engine.Allocate());
  std::unique_ptr<Engine> rebuilt = BuiltAt(48000, 1024, 71, 2);
  ASSERT_TRUE(rebuilt->Resize(512));
  ASSERT_TRUE(rebuilt->SetHistoryLength(66));
  ASSERT_TRUE(rebuilt->SetChannelCount(3));
  rebuilt->Reset();
  ExpectTheSameOutput(*rebuilt, engine, 3, 40);
}

TEST(EngineBuffers, ReleasingTwiceIsHarmless) {
  std::unique_ptr<Engine> effect = Effect(48000);
  effect->ReleaseEngine();
  effect->ReleaseEngine();
  EXPECT_FALSE(effect->engineReady);
  Frame frame(2, 1024);
  frame.out[0][0] = 42.0;
  frame.RunThrough(*effect);
  EXPECT_EQ(42.0, frame.out[0][0]);  // nothing runs on a released engine
  ASSERT_TRUE(effect->AllocateEngine());
  EXPECT_TRUE(effect->engineReady);
}

}  // namespace
