// Process throughput, as channel-seconds of audio per CPU-second, with the default settings on
// speech-like input (a modulated tone in noise, so every channel is active).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/engine.h"

namespace {

void ProcessThroughput(benchmark::State& state) {
  const int32_t rate = static_cast<int32_t>(state.range(0));
  const int channels = static_cast<int>(state.range(1));
  const int frame = 1024;
  Engine effect;
  effect.settings = DefaultSettings(rate);
  effect.settings.channelCount = channels;
  effect.Allocate();

  // Ten seconds of input, looped.
  const int blocks = 10 * rate / frame;
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, 300.0);
  std::vector<std::vector<double>> in(channels, std::vector<double>(size_t(blocks) * frame));
  for (int c = 0; c < channels; ++c) {
    for (size_t i = 0; i < in[c].size(); ++i) {
      const double t = double(i) / rate;
      in[c][i] = 4000.0 * std::sin(2 * M_PI * 220 * t) * (0.5 + 0.5 * std::sin(2 * M_PI * 3 * t)) +
                 noise(random);
    }
  }
  std::vector<std::vector<double>> out(channels, std::vector<double>(frame));
  std::vector<const double*> inputs(channels);
  std::vector<double*> outputs(channels);
  for (int c = 0; c < channels; ++c) outputs[c] = out[c].data();

  int block = 0;
  for (auto _ : state) {
    for (int c = 0; c < channels; ++c) inputs[c] = in[c].data() + size_t(block) * frame;
    effect.Process(inputs.data(), outputs.data(), frame);
    block = (block + 1) % blocks;
  }
  // Channel-seconds processed per second of CPU time.
  state.counters["channel_s_per_cpu_s"] = benchmark::Counter(
      double(state.iterations()) * frame * channels / rate, benchmark::Counter::kIsRate);
  state.SetLabel("N=" + std::to_string(effect.settings.internalFrameSize));
}

BENCHMARK(ProcessThroughput)
    ->ArgNames({"rate", "channels"})
    ->Args({48000, 2})
    ->Args({48000, 8})
    ->Args({48000, 64})
    ->Args({16000, 2})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
