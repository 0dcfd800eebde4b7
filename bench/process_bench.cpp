// Process throughput, as channel-seconds of audio per CPU-second, with the default settings on
// speech-like input (a modulated tone in noise, so every channel is active).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/support/direct_host.h"

namespace {

void ProcessThroughput(benchmark::State& state) {
  const int32_t rate = static_cast<int32_t>(state.range(0));
  const int channels = static_cast<int>(state.range(1));
  const int frame = 1024;
  DirectHostConfig config;
  config.sampleRate = rate;
  config.frameSize = frame;
  DirectEffect effect(CreateDirectEffect(config));
  if (channels != effect->channelCount) {
    effect->ReleaseChannels();
    effect->channelCount = channels;
    effect->AllocateChannels();
  }
  effect->ResetState();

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
  std::vector<PinBuffer> inRecords(channels), outRecords(channels);
  std::vector<PinBuffer*> inputs(channels), outputs(channels);
  for (int c = 0; c < channels; ++c) {
    outRecords[c].samples = out[c].data();
    inputs[c] = &inRecords[c];
    outputs[c] = &outRecords[c];
  }

  int block = 0;
  for (auto _ : state) {
    for (int c = 0; c < channels; ++c) inRecords[c].samples = in[c].data() + size_t(block) * frame;
    effect->Process(inputs.data(), outputs.data());
    block = (block + 1) % blocks;
  }
  // Channel-seconds processed per second of CPU time.
  state.counters["channel_s_per_cpu_s"] = benchmark::Counter(
      double(state.iterations()) * frame * channels / rate, benchmark::Counter::kIsRate);
  state.SetLabel("N=" + std::to_string(effect->internalFrameSize));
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
