// Engines for the tests: built from the settings of a sample rate, allocated and reset, with
// pins of plain sample arrays.
#pragma once

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "engine/engine.h"

// An allocated, reset engine with the settings of rate (the default channel count, 2).
inline std::unique_ptr<Engine> MakeEngine(int32_t rate) {
  auto engine = std::make_unique<Engine>();
  engine->settings = DefaultSettings(rate);
  engine->Allocate();
  return engine;
}

// A small engine for observing the denoising stages: 16 kHz gives N = 256 (L = 512, K = 257).
// The fields and buffers the stages read are set directly.
inline std::unique_ptr<Engine> StageEffect() {
  return MakeEngine(16000);
}

// The frame count of a stream whose every frame was active in every channel: the stages read
// each channel's analysed frames.
inline void SetFrameCount(Engine& engine, int64_t frames) {
  engine.frameCounter = frames;
  for (ChannelState& channel : engine.channels)
    channel.soundFrames = channel.analysedFrames = frames;
}

// One block of samples for every channel, and the arrays of their addresses that Process takes.
struct Frame {
  Frame(int channels, int length)
      : in(channels, std::vector<double>(length, 0.0)),
        out(channels, std::vector<double>(length, 0.0)),
        frames(length) {
    for (int c = 0; c < channels; ++c) {
      inputs.push_back(in[c].data());
      outputs.push_back(out[c].data());
    }
  }
  void RunThrough(Engine& engine) { engine.Process(inputs.data(), outputs.data(), frames); }
  std::vector<std::vector<double>> in, out;
  std::vector<const double*> inputs;
  std::vector<double*> outputs;
  int frames;
};

// values copied into one of the engine's buffers, which has their length.
inline void Set(BufferView& buffer, const std::vector<double>& values) {
  if (values.size() != buffer.size()) throw std::length_error("values of another length");
  std::copy(values.begin(), values.end(), buffer.begin());
}

// A buffer's values, in a list of their own.
inline std::vector<double> Values(const BufferView& buffer) {
  return std::vector<double>(buffer.begin(), buffer.end());
}

// count values drawn uniformly from lo .. hi with a fixed seed.
inline std::vector<double> RandomValues(int count, double lo, double hi, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(lo, hi);
  std::vector<double> values(count);
  for (double& v : values) v = value(random);
  return values;
}

// src smoothed into dst as the engine smooths it: by the runs of the smoothing `selector` laid
// out for its size.
inline void PreparedSmooth(const std::vector<double>& src, std::vector<double>& dst, int L, int fs,
                           int selector = kSmoothingBark) {
  SmoothingRuns runs;
  const int K = static_cast<int>(src.size());
  runs.Reserve(K);
  runs.Prepare(K, L, fs, selector);
  dst.resize(src.size());
  runs.Smooth(src.data(), dst.data());
}
