// The streaming effect: what a host that cuts its blocks anyhow hears is the engine's output for
// whole frames from the start of the stream, one frame of buffering later.
#include "binding/streaming_effect.h"

#include <cmath>
#include <memory>
#include <vector>

#include "binding/controls_target.h"
#include "binding/settings_application.h"
#include "binding/unheard_reports.h"
#include "gtest/gtest.h"

namespace {

constexpr int32_t kRate = 16000;
constexpr int kChannels = 2;
constexpr int kFrames = 6000;

std::vector<std::vector<double>> NoisySine() {
  std::vector<std::vector<double>> in(kChannels, std::vector<double>(kFrames));
  uint32_t seed = 1;
  for (int c = 0; c < kChannels; ++c)
    for (int i = 0; i < kFrames; ++i) {
      seed = seed * 1664525u + 1013904223u;
      in[c][i] = 0.3 * std::sin(0.01 * i * (c + 1)) + 0.05 * (seed / 4294967296.0 - 0.5);
    }
  return in;
}

// An engine at the streaming effect's settings, fed whole frames of N from the start.
std::vector<std::vector<double>> WholeFrames(const std::vector<std::vector<double>>& in, int N) {
  Engine engine;
  UnheardReports reports;
  Controls controls(engine, reports);
  engine.settings = DefaultSettings(kRate);
  engine.settings.sampleScale = engine.settings.inputScale = 1.0;
  EXPECT_TRUE(engine.Allocate());
  controls.SetNumber(0, N);
  engine.Reset();
  std::vector<std::vector<double>> out(kChannels, std::vector<double>(kFrames));
  for (int start = 0; start + N <= kFrames; start += N) {
    const double* ins[] = {in[0].data() + start, in[1].data() + start};
    double* outs[] = {out[0].data() + start, out[1].data() + start};
    engine.Process(ins, outs, N);
  }
  return out;
}

// The stream in blocks of the given sizes, repeated.
std::vector<std::vector<double>> Streamed(StreamingEffect& effect,
                                          const std::vector<std::vector<double>>& in,
                                          const std::vector<uint32_t>& blocks) {
  std::vector<std::vector<double>> out(kChannels, std::vector<double>(kFrames));
  int done = 0;
  for (size_t b = 0; done < kFrames; ++b) {
    const uint32_t count = std::min<uint32_t>(blocks[b % blocks.size()], kFrames - done);
    const double* ins[] = {in[0].data() + done, in[1].data() + done};
    double* outs[] = {out[0].data() + done, out[1].data() + done};
    effect.Run(ins, outs, count);
    done += static_cast<int>(count);
  }
  return out;
}

TEST(StreamingEffect, HostsHearTheEngineOfWholeFramesOneFrameLater) {
  constexpr int N = 128;
  const auto in = NoisySine();
  const auto expected = WholeFrames(in, N);
  StreamingEffect effect(kRate, kChannels);
  ASSERT_TRUE(effect.Allocate());
  effect.controls().SetNumber(0, N);
  ASSERT_TRUE(effect.Start());
  EXPECT_EQ(2 * N, effect.Latency());
  for (const auto timing :
       {StreamingEffect::FrameTiming::kAtOnce, StreamingEffect::FrameTiming::kNextCall}) {
    for (const std::vector<uint32_t>& blocks : std::vector<std::vector<uint32_t>>{
             {1}, {37}, {128}, {1000}, {4096}, {1, 37, 1000, 5, 128, 129}}) {
      SCOPED_TRACE(::testing::Message()
                   << "first block " << blocks[0] << " timing " << static_cast<int>(timing));
      ASSERT_TRUE(effect.Start(timing));  // each pass a new stream, from the reset values
      const auto out = Streamed(effect, in, blocks);
      EXPECT_EQ(static_cast<uint64_t>(kFrames), effect.Position());
      for (int c = 0; c < kChannels; ++c) {
        for (int i = 0; i < N; ++i) ASSERT_EQ(0.0, out[c][i]);
        for (int i = N; i < kFrames; ++i) ASSERT_EQ(expected[c][i - N], out[c][i]) << i;
      }
    }
  }
}

TEST(StreamingEffect, RunsNothingBeforeItStartsOrWhenItCannotStart) {
  StreamingEffect effect(kRate, kChannels);
  std::vector<double> samples(64, 0.5);
  const double* ins[] = {samples.data(), samples.data()};
  double* outs[] = {samples.data(), samples.data()};
  effect.Run(ins, outs, 64);  // not allocated, not started: the buffers stay as they were
  EXPECT_EQ(0.5, samples[0]);
  EXPECT_FALSE(effect.Start());
  EXPECT_FALSE(effect.Started());
  ASSERT_TRUE(effect.Allocate());
  EXPECT_TRUE(effect.Start());
  EXPECT_EQ(2 * 256, effect.Latency());  // the rate's own frame
}

// A settings set's sizes given before the allocation build the engine once, at them; the stream
// is then the one of an effect built at the defaults and rebuilt by the set, sample for sample
// (every named set, at the rates the sets name and at one they do not).
TEST(StreamingEffect, SizesGivenBeforeTheAllocationGiveTheOutputOfARebuild) {
  for (const SettingsSet& set : SettingsSets()) {
    for (const int32_t rate : {16000, 22050, 48000}) {
      SCOPED_TRACE(set.name + " at " + std::to_string(rate));
      std::vector<std::vector<double>> in(kChannels, std::vector<double>(3 * rate));
      uint32_t seed = 7;
      for (int c = 0; c < kChannels; ++c)
        for (size_t i = 0; i < in[c].size(); ++i) {
          seed = seed * 1664525u + 1013904223u;
          const double speech = i % 9000 < 5000 ? 0.3 * std::sin(0.02 * i * (c + 1)) : 0.0;
          in[c][i] = speech + 0.02 * (seed / 4294967296.0 - 0.5);
        }
      StreamingEffect rebuilt(rate, kChannels), once(rate, kChannels);
      ControlsTarget rebuiltControls(rebuilt.controls()), onceControls(once.controls());
      ASSERT_TRUE(rebuilt.Allocate());
      ApplySettingsSet(rebuiltControls, set, rate);
      std::vector<AppliedValue> applied = ApplySettingsSetSizes(onceControls, set, rate);
      EXPECT_TRUE(once.engine().storage.Empty());  // nothing built at the defaults' sizes
      ASSERT_TRUE(once.Allocate());
      ApplySettingsSetValues(onceControls, set, applied);
      EXPECT_EQ(set.values.size() + 2, applied.size());
      ASSERT_EQ(rebuilt.engine().settings.internalFrameSize,
                once.engine().settings.internalFrameSize);
      ASSERT_TRUE(rebuilt.Start());
      ASSERT_TRUE(once.Start());
      std::vector<std::vector<double>> a = in, b = in;
      for (size_t done = 0; done < in[0].size(); done += 256) {
        const uint32_t count = static_cast<uint32_t>(std::min<size_t>(256, in[0].size() - done));
        double* as[] = {a[0].data() + done, a[1].data() + done};
        double* bs[] = {b[0].data() + done, b[1].data() + done};
        rebuilt.Run(as, as, count);
        once.Run(bs, bs, count);
      }
      ASSERT_EQ(a, b);
    }
  }
}

}  // namespace
