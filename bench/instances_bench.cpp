// Many effects in one real-time thread, as an LV2 host with many tracks runs them: `count`
// 2-channel StreamingEffects at 48 kHz, started together and each handed the same 256-sample
// host blocks in turn. Each iteration is one host block through every instance; the counters
// give the block's processor time (of this thread) against its deadline, the 256 samples'
// 5.33 ms:
//   worst      the longest block, over the deadline
//   p999       the 99.9th percentile, over the deadline
//   median     the median block, over the deadline
//   late       the blocks past the deadline
//   worst_wall the longest block in wall time (preemption by other load included), over it
// The time column is the mean block.
//
// Every instance completes an internal frame (N = 1024 with the defaults, 512 with `speech`)
// in the same host block, every N / 256 blocks:
//   at_once      each processes it at once, in that block (as every instance did before)
//   alternating  every other instance processes it at the start of the next block, as the LV2
//                effects now do (StreamingEffect::FrameTiming): the same output and latency
//   staggered    instance k started k blocks earlier (modulo N / 256): the frames' work spread
//                over every block, which a phase chosen per instance would give only at the
//                price of up to N - 256 samples more latency (or another output)
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/speech_in_noise.h"
#include "binding/controls_target.h"
#include "binding/settings_application.h"
#include "binding/streaming_effect.h"

namespace {

constexpr int32_t kRate = 48000;
constexpr int kChannels = 2;
constexpr uint32_t kBlock = 256;
constexpr double kDeadline = static_cast<double>(kBlock) / kRate;
// Four seconds of host blocks a measurement, after one second that takes every instance past
// its start-up.
constexpr int kBlocks = 4 * kRate / kBlock;
constexpr int kWarmUpBlocks = kRate / kBlock;

// Processor time of this thread, in seconds.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

enum Mode { kAtOnce, kAlternating, kStaggered };

// An instance at the defaults, or built once at the speech set's sizes.
std::unique_ptr<StreamingEffect> Instance(bool speech, StreamingEffect::FrameTiming timing) {
  auto effect = std::make_unique<StreamingEffect>(kRate, kChannels);
  ControlsTarget controls(effect->controls());
  const SettingsSet* set = speech ? FindSettingsSet("speech") : nullptr;
  std::vector<AppliedValue> applied;
  if (set != nullptr) applied = ApplySettingsSetSizes(controls, *set, kRate);
  if (!effect->Allocate()) return nullptr;
  if (set != nullptr) ApplySettingsSetValues(controls, *set, applied);
  if (!effect->Start(timing)) return nullptr;
  return effect;
}

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

void Instances(benchmark::State& state, bool speech, Mode mode) {
  const int count = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<StreamingEffect>> effects;
  for (int k = 0; k < count; ++k) {
    const bool next = mode == kAlternating && k % 2 == 1;
    effects.push_back(Instance(speech, next ? StreamingEffect::FrameTiming::kNextCall
                                            : StreamingEffect::FrameTiming::kAtOnce));
    if (effects.back() == nullptr) {
      state.SkipWithError("an instance could not be built");
      return;
    }
  }
  const uint32_t N = static_cast<uint32_t>(effects[0]->FrameSize());
  const size_t length = static_cast<size_t>(kBlocks + kWarmUpBlocks) * kBlock;
  // Speech-like input at full scale 1, every frame active.
  const std::vector<double> signal = bench::SpeechInNoise(length, kRate, 0.15, 0.02, 11);
  const std::vector<float> input(signal.begin(), signal.end());
  std::vector<float> left(kBlock), right(kBlock);
  float* outs[] = {left.data(), right.data()};
  // Instance k is k host blocks ahead of the first, within one frame.
  std::vector<float> lead(N, 0.0f);
  if (mode == kStaggered) {
    for (int k = 0; k < count; ++k) {
      const uint32_t ahead = static_cast<uint32_t>(k) % (N / kBlock) * kBlock;
      const float* leads[] = {lead.data(), lead.data()};
      float* sinks[] = {lead.data(), lead.data()};
      if (ahead > 0) effects[k]->Run(leads, sinks, ahead);
      std::fill(lead.begin(), lead.end(), 0.0f);
    }
  }
  const auto runBlock = [&](size_t block) {
    const float* ins[] = {input.data() + block * kBlock, input.data() + block * kBlock};
    for (const std::unique_ptr<StreamingEffect>& effect : effects) effect->Run(ins, outs, kBlock);
  };
  for (int b = 0; b < kWarmUpBlocks; ++b) runBlock(static_cast<size_t>(b));

  std::vector<double> cpu, wall;
  size_t block = kWarmUpBlocks;
  for (auto _ : state) {
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = ThreadSeconds();
    runBlock(block);
    const double cpuTime = ThreadSeconds() - cpuStart;
    const double wallTime =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    cpu.push_back(cpuTime);
    wall.push_back(wallTime);
    state.SetIterationTime(cpuTime);
    if (++block == kBlocks + kWarmUpBlocks) block = kWarmUpBlocks;
  }
  state.counters["worst"] = *std::max_element(cpu.begin(), cpu.end()) / kDeadline;
  state.counters["p999"] = Percentile(cpu, 0.999) / kDeadline;
  state.counters["median"] = Percentile(cpu, 0.5) / kDeadline;
  state.counters["late"] = static_cast<double>(
      std::count_if(cpu.begin(), cpu.end(), [](double t) { return t > kDeadline; }));
  state.counters["worst_wall"] = *std::max_element(wall.begin(), wall.end()) / kDeadline;
  state.SetLabel("N=" + std::to_string(N));
}

#define INSTANCES(name, speech, mode)              \
  BENCHMARK_CAPTURE(Instances, name, speech, mode) \
      ->ArgName("count")                           \
      ->Arg(60)                                    \
      ->Arg(120)                                   \
      ->Arg(180)                                   \
      ->Iterations(kBlocks)                        \
      ->UseManualTime()                            \
      ->Unit(benchmark::kMicrosecond)
INSTANCES(defaults_at_once, false, kAtOnce);
INSTANCES(defaults_alternating, false, kAlternating);
INSTANCES(defaults_staggered, false, kStaggered);
INSTANCES(speech_at_once, true, kAtOnce);
INSTANCES(speech_alternating, true, kAlternating);
INSTANCES(speech_staggered, true, kStaggered);

}  // namespace
