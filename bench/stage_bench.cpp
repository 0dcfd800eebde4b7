// Cost of one active channel-frame at 48 kHz against four FFTW real-to-complex transforms of
// length L = 2N in the same run (the counter "x_4fftw"), at N = 256, 1024 and 4096 and split by
// stage at N = 1024; how a channel-second scales with the channel count ("x_2ch") and the history
// length ("x_default_history"); and Process on ordinary input against Process on input that
// decays into near silence, where subnormal numbers would appear ("x_ordinary").
//
// Every ratio is the median over kPairs pairs of alternating bursts of the two sides (see
// bench/interleaved_ratio.h), so that a shared, loaded machine gives steady figures; the time
// column is the mean time per channel-frame (per host frame for the last one).
//
// Stages, each run on channel 0 of an effect in its steady state (past the initial transient,
// the full history window):
//   NoiseEstimate         EstimateNoise: power, Bark smoothing, recursive smoothing, history
//   SnrsAndGain           ComputeSnrs (starting the two sums), ComputeCommonAmplitude,
//                         ComputeChannelGain and UpdateCleanPower
//   ImpulseResponse       GainToImpulseResponse: floor, Bark smoothing, time smoothing, inverse
//                         transform, taper, response smoothing
//   FilterAndTransforms   analysis window and forward transform, the filter's transform (of its
//                         taps in the zero-phase order), the spectrum product, inverse
//                         transform, synthesis window and overlap-add, as SynthesiseChannel
//   ActiveChannelFrame    Process with two active channels, per channel-frame
//   HistoryMinimum        the history's push and minimum alone, against the plain search of
//                         every row (HistoryPlainSearch)
//   ChannelScaling        Process with 64 channels against 2, per channel-frame
//   HistoryScaling        Process with the history at 500 frames against the default, per
//                         channel-frame, with 2 or 64 channels
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/interleaved_ratio.h"
#include "bench/speech_in_noise.h"
#include "dsp/psd_history.h"
#include "dsp/vector_ops.h"
#include "engine/engine.h"

#ifdef VOXCLEAN_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

constexpr int kRate = 48000;
constexpr int kFrame = 1024;  // host frame = N
constexpr int kChannels = 2;
// 480 blocks of 1024 samples (10 s) of input, a whole number of blocks at every N.
constexpr size_t kInputLength = 480 * 1024;

// Speech-like input in the host's sample range; every frame is active.
std::vector<double> SpeechInNoise(size_t length, unsigned seed) {
  return bench::SpeechInNoise(length, kRate, 5000.0, 600.0, seed);
}

// An engine at 48 kHz with N = frame, channels channels and, if history > 0, that history length
// (else the default of 1.5 s), fed from a looped input one block of N samples at a time.
struct Rig {
  Rig(std::vector<std::vector<double>> input, int frame = kFrame, int history = 0)
      : effect(std::make_unique<Engine>()), in(std::move(input)), frameSize(frame) {
    const int channels = static_cast<int>(in.size());
    effect->settings = DefaultSettings(kRate);
    effect->settings.channelCount = channels;
    if (history > 0) effect->settings.historyLength = history;
    effect->Allocate();
    if (frame != effect->settings.internalFrameSize) effect->Resize(frame);
    effect->Reset();
    out.assign(channels, std::vector<double>(frame));
    for (int c = 0; c < channels; ++c) {
      inputs.push_back(nullptr);
      outputs.push_back(out[c].data());
    }
  }
  void Block() {
    const size_t blocks = in[0].size() / frameSize;
    for (size_t c = 0; c < in.size(); ++c) inputs[c] = in[c].data() + block * frameSize;
    effect->Process(inputs.data(), outputs.data(), frameSize);
    block = (block + 1) % blocks;
  }
  int Channels() const { return static_cast<int>(in.size()); }

  std::unique_ptr<Engine> effect;
  std::vector<std::vector<double>> in, out;
  std::vector<const double*> inputs;
  std::vector<double*> outputs;
  int frameSize;
  size_t block = 0;
};

// channels channels of speech in noise of length samples: four different signals, each channel
// one of them turned by its own number of samples.
std::vector<std::vector<double>> Inputs(int channels, size_t length) {
  std::vector<std::vector<double>> signals;
  for (unsigned seed = 1; seed <= 4 && signals.size() < size_t(channels); ++seed) {
    signals.push_back(SpeechInNoise(length, seed));
  }
  std::vector<std::vector<double>> in(channels);
  for (int c = 0; c < channels; ++c) {
    const std::vector<double>& signal = signals[c % signals.size()];
    const size_t turn = (997 * size_t(c)) % length;
    in[c].assign(signal.begin() + turn, signal.end());
    in[c].insert(in[c].end(), signal.begin(), signal.begin() + turn);
  }
  return in;
}

std::vector<std::vector<double>> Ordinary(size_t length) {
  return Inputs(kChannels, length);
}

// A rig past its initial transient with the full history window.
void Warm(Rig& rig) {
  const EngineSettings& s = rig.effect->settings;
  for (int i = 0; i < s.transientFrames + s.historyLength + 10; ++i) rig.Block();
}

// Two seconds of speech in noise, then the same signal decaying exponentially (by 80 decades a
// second) until, after four seconds, it is 1e-320 of its level (subnormal in the host's range as
// well as after input scaling), where it stays for four more seconds: without flush-to-zero the
// input, the transforms and every state that follows it would crawl through subnormal numbers.
std::vector<std::vector<double>> DecayIntoSilence() {
  std::vector<std::vector<double>> in = Ordinary(kInputLength);
  const size_t start = 2 * kRate;
  const double perSample = std::log(1e-320) / (4.0 * kRate);
  for (std::vector<double>& channel : in) {
    for (size_t i = start; i < channel.size(); ++i) {
      channel[i] *= std::max(std::exp(perSample * static_cast<double>(i - start)), 1e-320);
    }
  }
  return in;
}

// Two channels at N = frame in their steady state.
Rig& SteadyRig(int frame = kFrame) {
  static Rig rig256(Ordinary(kInputLength), 256), rig1024(Ordinary(kInputLength), 1024),
      rig4096(Ordinary(kInputLength), 4096);
  static bool warm = false;
  if (!warm) {
    for (Rig* rig : {&rig256, &rig1024, &rig4096}) Warm(*rig);
    warm = true;
  }
  return frame == 256 ? rig256 : frame == 4096 ? rig4096 : rig1024;
}

using bench::InterleavedRatio;
using bench::kPairs;
using bench::MeasureRatio;

#ifdef VOXCLEAN_HAVE_FFTW
// Four FFTW real-to-complex transforms of length L = 2N, planned with FFTW_MEASURE.
struct FourFftw {
  explicit FourFftw(int N) {
    const int L = 2 * N;
    in = fftw_alloc_real(L);
    out = fftw_alloc_complex(L / 2 + 1);
    plan = fftw_plan_dft_r2c_1d(L, in, out, FFTW_MEASURE);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int i = 0; i < L; ++i) in[i] = value(random);
  }
  ~FourFftw() {
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
  }
  void Run() {
    for (int i = 0; i < 4; ++i) fftw_execute(plan);
    benchmark::DoNotOptimize(out[1][0]);
  }
  double* in = nullptr;
  fftw_complex* out = nullptr;
  fftw_plan plan = nullptr;
};

FourFftw& Fftw(int N = kFrame) {
  static FourFftw fftw256(256), fftw1024(1024), fftw4096(4096);
  return N == 256 ? fftw256 : N == 4096 ? fftw4096 : fftw1024;
}
#endif

// channelFrames of work per call against four FFTW transforms of length 2N per channel-frame,
// in the counter "x_4fftw" (where FFTW is not linked, only the time).
template <typename Work>
void MeasureAgainstFftw(benchmark::State& state, Work work, double channelFrames, int N = kFrame) {
#ifdef VOXCLEAN_HAVE_FFTW
  FourFftw& fftw = Fftw(N);
  MeasureRatio(
      state, "x_4fftw", work, channelFrames, [&fftw] { fftw.Run(); }, 1.0);
#else
  (void)N;
  InterleavedRatio ratio;
  for (auto _ : state) {
    state.SetIterationTime(ratio.Pair(work, channelFrames, work, channelFrames));
  }
#endif
}

#ifdef VOXCLEAN_HAVE_FFTW
void FourFftwTransforms(benchmark::State& state) {
  FourFftw& fftw = Fftw(static_cast<int>(state.range(0)));
  for (auto _ : state) fftw.Run();
}
BENCHMARK(FourFftwTransforms)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
#endif

void NoiseEstimate(benchmark::State& state) {
  Engine& effect = *SteadyRig().effect;
  MeasureAgainstFftw(
      state, [&effect] { effect.EstimateNoise(0); }, 1.0);
  benchmark::DoNotOptimize(effect.channels[0].noisePsd[1]);
}
BENCHMARK(NoiseEstimate)->Iterations(kPairs)->UseManualTime()->Unit(benchmark::kMicrosecond);

void SnrsAndGain(benchmark::State& state) {
  Engine& effect = *SteadyRig().effect;
  auto work = [&effect] {
    effect.ComputeSnrs(0, true);
    effect.ComputeCommonAmplitude();
    effect.ComputeChannelGain(0, effect.irBuffer.data());
    effect.UpdateCleanPower(0, effect.outputFrame.data());
  };
  MeasureAgainstFftw(state, work, 1.0);
  benchmark::DoNotOptimize(effect.irBuffer[1]);
}
BENCHMARK(SnrsAndGain)->Iterations(kPairs)->UseManualTime()->Unit(benchmark::kMicrosecond);

void ImpulseResponse(benchmark::State& state) {
  Engine& effect = *SteadyRig().effect;
  effect.ComputeChannelGain(0, effect.irBuffer.data());
  const std::vector<double> gain(effect.irBuffer.begin(),
                                 effect.irBuffer.begin() + effect.settings.binCount);
  auto work = [&effect, &gain] {
    std::copy(gain.begin(), gain.end(), effect.irBuffer.begin());
    effect.GainToImpulseResponse(0, effect.irBuffer.data());
  };
  MeasureAgainstFftw(state, work, 1.0);
  benchmark::DoNotOptimize(effect.irBuffer[1]);
}
BENCHMARK(ImpulseResponse)->Iterations(kPairs)->UseManualTime()->Unit(benchmark::kMicrosecond);

void FilterAndTransforms(benchmark::State& state) {
  Engine& effect = *SteadyRig().effect;
  const int N = effect.settings.internalFrameSize, L = effect.settings.fftLength;
  const std::vector<double> samples = SpeechInNoise(L, 4);
  const BufferView& window = effect.frameWindow;
  BufferView& frame = effect.channels[0].analysisFrame;
  BufferView& tail = effect.channels[0].overlapTail;
  double* y = effect.outputFrame.data();
  auto work = [&] {
    for (int i = 0; i < L; ++i) frame[i] = samples[i] / 32768.0 * window[i];
    effect.fftPlan.Forward(frame.data());
    effect.LastFilter(0, effect.irBuffer.data());
    effect.fftPlan.ForwardOfEnds(effect.irBuffer.data());
    MultiplyPack(frame.data(), effect.irBuffer.data(), y, L);
    effect.fftPlan.Inverse(y);
    for (int i = 0; i < N; ++i) {
      y[i] = y[i] * window[i] + tail[i];
      y[N + i] *= window[N + i];
      tail[i] = y[N + i];
    }
  };
  MeasureAgainstFftw(state, work, 1.0);
  benchmark::DoNotOptimize(y[1]);
}
BENCHMARK(FilterAndTransforms)->Iterations(kPairs)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The history of every channel at the default D = 71 and K = 1025: one push and the minimum
// over all D entries per channel-frame, for 1 or 64 channels (64 histories, 37 MB, do not stay
// in the caches).
void HistoryMinimum(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0)), D = 71, K = 1025;
  std::vector<PsdHistory> histories(channels);
  for (PsdHistory& history : histories) history.Allocate(D, K);
  const std::vector<double> p = SpeechInNoise(K, 5);
  std::vector<double> minimum(K);
  int c = 0;
  auto work = [&] {
    histories[c].Push(p.data());
    histories[c].Minimum(D, minimum.data());
    c = c + 1 == channels ? 0 : c + 1;
  };
  MeasureAgainstFftw(state, work, 1.0);
  benchmark::DoNotOptimize(minimum[1]);
}
BENCHMARK(HistoryMinimum)
    ->Arg(1)
    ->Arg(64)
    ->Iterations(kPairs)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The plain search for comparison: a ring of D rows, the bin-wise minimum of all of them.
void HistoryPlainSearch(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0)), D = 71, K = 1025;
  std::vector<std::vector<double>> rings(channels, std::vector<double>(size_t(D) * K, 0.0));
  std::vector<int> newest(channels, 0);
  const std::vector<double> p = SpeechInNoise(K, 5);
  std::vector<double> minimum(K);
  int c = 0;
  auto work = [&] {
    double* rows = rings[c].data();
    newest[c] = newest[c] == 0 ? D - 1 : newest[c] - 1;
    std::copy(p.begin(), p.end(), rows + size_t(newest[c]) * K);
    std::copy(rows, rows + K, minimum.begin());
    for (int row = 1; row < D; ++row) {
      const double* values = rows + size_t(row) * K;
      for (int k = 0; k < K; ++k) minimum[k] = values[k] < minimum[k] ? values[k] : minimum[k];
    }
    c = c + 1 == channels ? 0 : c + 1;
  };
  MeasureAgainstFftw(state, work, 1.0);
  benchmark::DoNotOptimize(minimum[1]);
}
BENCHMARK(HistoryPlainSearch)
    ->Arg(1)
    ->Arg(64)
    ->Iterations(kPairs)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Process with two active channels, per channel-frame, at N = 256, 1024 and 4096.
void ActiveChannelFrame(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  Rig& rig = SteadyRig(N);
  MeasureAgainstFftw(
      state, [&rig] { rig.Block(); }, rig.Channels(), N);
}
BENCHMARK(ActiveChannelFrame)
    ->Arg(256)
    ->Arg(1024)
    ->Arg(4096)
    ->Iterations(kPairs)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A channel-second at 64 channels against one at 2 channels (N = 1024, the default history):
// the counter "x_2ch". The 64 channels' buffers and histories (37 MB) leave the caches.
void ChannelScaling(benchmark::State& state) {
  const size_t length = 96 * kFrame;  // 2 s
  Rig few(Inputs(2, length)), many(Inputs(64, length));
  Warm(few);
  Warm(many);
  MeasureRatio(
      state, "x_2ch", [&many] { many.Block(); }, many.Channels(), [&few] { few.Block(); },
      few.Channels());
}
BENCHMARK(ChannelScaling)->Iterations(kPairs)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A channel-second with the history at 500 frames against the default history (71 frames at
// N = 1024), with 2 or 64 channels: the counter "x_default_history".
void HistoryScaling(benchmark::State& state) {
  const size_t length = 96 * kFrame;
  const int channels = static_cast<int>(state.range(0));
  Rig standard(Inputs(channels, length)), longest(Inputs(channels, length), kFrame, kMaxHistory);
  Warm(standard);
  Warm(longest);
  MeasureRatio(
      state, "x_default_history", [&longest] { longest.Block(); }, channels,
      [&standard] { standard.Block(); }, channels);
}
BENCHMARK(HistoryScaling)
    ->Arg(2)
    ->Arg(64)
    ->Iterations(kPairs)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Process on input that decays into near silence against Process on ordinary input, per host
// frame of two channels: the counter "x_ordinary".
void ProcessDecayIntoSilence(benchmark::State& state) {
  static Rig ordinary(Ordinary(kInputLength)), decaying(DecayIntoSilence());
  MeasureRatio(
      state, "x_ordinary", [] { decaying.Block(); }, 1.0, [] { ordinary.Block(); }, 1.0);
}
BENCHMARK(ProcessDecayIntoSilence)
    ->Iterations(kPairs)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
