// Cost of one active channel-frame at 48 kHz (N = 1024, L = 2048), split by stage, each with its
// ratio to four FFTW real-to-complex transforms of length L measured in the same run (the
// counter "x_4fftw"); and Process on ordinary input against Process on input that decays into
// near silence, where subnormal numbers would appear (the counter "x_ordinary").
//
// Stages, each run on channel 0 of an effect in its steady state (past the initial transient,
// the full history window):
//   NoiseEstimate         EstimateNoise: power, Bark smoothing, recursive smoothing, history
//   SnrsAndGain           ComputeSnrs, ComputeCommonAmplitude, ComputeChannelGain and
//                         UpdateCleanPower (with the clearing of the two sums)
//   ImpulseResponse       GainToImpulseResponse: floor, Bark smoothing, time smoothing, inverse
//                         transform, centring, taper, response smoothing
//   FilterAndTransforms   analysis window and forward transform, the filter's transform, the
//                         spectrum product with the advance (one pass), inverse transform,
//                         synthesis window and overlap-add (one pass), as SynthesiseChannel
//   ActiveChannelFrame    Process with two active channels, per channel
//   HistoryMinimum        the history's push and minimum alone, against the plain search of
//                         every row (HistoryPlainSearch)
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "dsp/vector_ops.h"
#include "engine/engine.h"
#include "dsp/psd_history.h"

#ifdef VOXCLEAN_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

constexpr int kRate = 48000;
constexpr int kFrame = 1024;  // host frame = N
constexpr int kChannels = 2;
constexpr double kPi = 3.141592653589793;

// Speech-like input in the host's sample range: a harmonic tone with a syllable-rate envelope
// and a slow pitch movement, plus white noise; every frame is active.
std::vector<double> SpeechInNoise(size_t length, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 600.0);
  std::vector<double> x(length);
  double phase = 0.0;
  for (size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / kRate;
    phase += 2.0 * kPi * (140.0 + 30.0 * std::sin(2.0 * kPi * 0.7 * t)) / kRate;
    double voiced = 0.0;
    for (int h = 1; h <= 8; ++h) voiced += std::sin(h * phase) / h;
    const double envelope = std::max(0.0, std::sin(2.0 * kPi * 2.5 * t));
    x[i] = 5000.0 * envelope * voiced + noise(random);
  }
  return x;
}

// An engine with two channels, fed from a looped input one block of kFrame samples at a time.
struct Rig {
  explicit Rig(std::vector<std::vector<double>> input)
      : effect(std::make_unique<Engine>()), in(std::move(input)) {
    effect->settings = DefaultSettings(kRate);
    effect->Allocate();
    for (int c = 0; c < kChannels; ++c) outputs[c] = out[c].data();
  }
  void Block() {
    const size_t blocks = in[0].size() / kFrame;
    for (int c = 0; c < kChannels; ++c) inputs[c] = in[c].data() + block * kFrame;
    effect->Process(inputs, outputs, kFrame);
    block = (block + 1) % blocks;
  }

  std::unique_ptr<Engine> effect;
  std::vector<std::vector<double>> in;
  std::vector<double> out[kChannels] = {std::vector<double>(kFrame), std::vector<double>(kFrame)};
  const double* inputs[kChannels] = {};
  double* outputs[kChannels] = {};
  size_t block = 0;
};

std::vector<std::vector<double>> Ordinary(size_t length) {
  return {SpeechInNoise(length, 1), SpeechInNoise(length, 2)};
}

// Two seconds of speech in noise, then the same signal decaying exponentially (by 80 decades a
// second) until, after four seconds, it is 1e-320 of its level (subnormal in the host's range as
// well as after input scaling), where it stays for four more seconds: without flush-to-zero the
// input, the transforms and every state that follows it would crawl through subnormal numbers.
std::vector<std::vector<double>> DecayIntoSilence() {
  std::vector<std::vector<double>> in = Ordinary(10 * kRate);
  const size_t start = 2 * kRate;
  const double perSample = std::log(1e-320) / (4.0 * kRate);
  for (std::vector<double>& channel : in) {
    for (size_t i = start; i < channel.size(); ++i) {
      channel[i] *= std::max(std::exp(perSample * static_cast<double>(i - start)), 1e-320);
    }
  }
  return in;
}

// An effect in its steady state: 200 frames of speech in noise (the transient is 46).
Rig& SteadyRig() {
  static Rig rig(Ordinary(10 * kRate));
  static bool warm = false;
  if (!warm) {
    for (int i = 0; i < 200; ++i) rig.Block();
    warm = true;
  }
  return rig;
}

// Processor time of this process, as the benchmarks' own times: a loaded machine does not
// inflate it.
double CpuSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Seconds per call of work, measured over at least 0.1 s.
template <typename Work>
double SecondsPerCall(Work work) {
  for (int i = 0; i < 10; ++i) work();
  long calls = 0;
  const double begin = CpuSeconds();
  double elapsed = 0.0;
  do {
    for (int i = 0; i < 100; ++i) work();
    calls += 100;
    elapsed = CpuSeconds() - begin;
  } while (elapsed < 0.1);
  return elapsed / calls;
}

#ifdef VOXCLEAN_HAVE_FFTW
// Four FFTW real-to-complex transforms of length L = 2N, planned with FFTW_MEASURE.
struct FourFftw {
  FourFftw() {
    const int L = 2 * kFrame;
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

FourFftw& Fftw() {
  static FourFftw fftw;
  return fftw;
}

double FourFftwSeconds() {
  static const double seconds = SecondsPerCall([] { Fftw().Run(); });
  return seconds;
}
#endif

// Runs the benchmark loop over work and reports the time of one unit of it (units per
// iteration) as a multiple of reference seconds, in the counter name.
template <typename Work>
void Measure(benchmark::State& state, Work work, const char* name, double reference, double units) {
  const double begin = CpuSeconds();
  for (auto _ : state) work();
  const double elapsed = CpuSeconds() - begin;
  state.counters[name] = elapsed / static_cast<double>(state.iterations()) / units / reference;
}

// The same against four FFTW transforms (only the loop where FFTW is not linked).
template <typename Work>
void MeasureAgainstFftw(benchmark::State& state, Work work, double channelFrames) {
#ifdef VOXCLEAN_HAVE_FFTW
  Measure(state, work, "x_4fftw", FourFftwSeconds(), channelFrames);
#else
  (void)channelFrames;
  for (auto _ : state) work();
#endif
}

#ifdef VOXCLEAN_HAVE_FFTW
void FourFftwTransforms(benchmark::State& state) {
  for (auto _ : state) Fftw().Run();
}
BENCHMARK(FourFftwTransforms)->Unit(benchmark::kMicrosecond);
#endif

void NoiseEstimate(benchmark::State& state) {
  Engine& effect = *SteadyRig().effect;
  MeasureAgainstFftw(
      state, [&effect] { effect.EstimateNoise(0); }, 1.0);
  benchmark::DoNotOptimize(effect.channels[0].noisePsd[1]);
}
BENCHMARK(NoiseEstimate)->Unit(benchmark::kMicrosecond);

void SnrsAndGain(benchmark::State& state) {
  Engine& effect = *SteadyRig().effect;
  auto work = [&effect] {
    std::fill(effect.prioriSnrSum.begin(), effect.prioriSnrSum.end(), 0.0);
    std::fill(effect.rootSnrSum.begin(), effect.rootSnrSum.end(), 0.0);
    effect.ComputeSnrs(0);
    effect.ComputeCommonAmplitude();
    effect.ComputeChannelGain(0, effect.irBuffer.data());
    effect.UpdateCleanPower(0, effect.outputFrame.data());
  };
  MeasureAgainstFftw(state, work, 1.0);
  benchmark::DoNotOptimize(effect.irBuffer[1]);
}
BENCHMARK(SnrsAndGain)->Unit(benchmark::kMicrosecond);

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
BENCHMARK(ImpulseResponse)->Unit(benchmark::kMicrosecond);

void FilterAndTransforms(benchmark::State& state) {
  Engine& effect = *SteadyRig().effect;
  const int N = effect.settings.internalFrameSize, L = effect.settings.fftLength;
  const std::vector<double> samples = SpeechInNoise(L, 4);
  const std::vector<double>& window = effect.frameWindow;
  std::vector<double>& frame = effect.channels[0].analysisFrame;
  std::vector<double>& tail = effect.channels[0].overlapTail;
  const std::vector<double>& response = effect.channels[0].irState;
  double* y = effect.outputFrame.data();
  auto work = [&] {
    for (int i = 0; i < L; ++i) frame[i] = samples[i] / 32768.0 * window[i];
    effect.fftPlan.Forward(frame.data());
    std::copy(response.begin(), response.end(), effect.irBuffer.begin());
    std::fill(effect.irBuffer.begin() + N, effect.irBuffer.end(), 0.0);
    effect.fftPlan.Forward(effect.irBuffer.data());
    MultiplyPack(frame.data(), effect.irBuffer.data(), effect.advanceFactors.data(), y, L);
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
BENCHMARK(FilterAndTransforms)->Unit(benchmark::kMicrosecond);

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
BENCHMARK(HistoryMinimum)->Arg(1)->Arg(64)->Unit(benchmark::kMicrosecond);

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
BENCHMARK(HistoryPlainSearch)->Arg(1)->Arg(64)->Unit(benchmark::kMicrosecond);

void ActiveChannelFrame(benchmark::State& state) {
  Rig& rig = SteadyRig();
  MeasureAgainstFftw(
      state, [&rig] { rig.Block(); }, kChannels);
}
BENCHMARK(ActiveChannelFrame)->Unit(benchmark::kMicrosecond);

// Process on ordinary input, per host frame of two channels.
double OrdinarySeconds() {
  static const double seconds = [] {
    Rig rig(Ordinary(10 * kRate));
    return SecondsPerCall([&rig] { rig.Block(); });
  }();
  return seconds;
}

void ProcessOrdinary(benchmark::State& state) {
  static Rig rig(Ordinary(10 * kRate));
  Measure(
      state, [] { rig.Block(); }, "x_ordinary", OrdinarySeconds(), 1.0);
}
BENCHMARK(ProcessOrdinary)->Unit(benchmark::kMicrosecond);

void ProcessDecayIntoSilence(benchmark::State& state) {
  static Rig rig(DecayIntoSilence());
  Measure(
      state, [] { rig.Block(); }, "x_ordinary", OrdinarySeconds(), 1.0);
}
BENCHMARK(ProcessDecayIntoSilence)->Unit(benchmark::kMicrosecond);

}  // namespace
