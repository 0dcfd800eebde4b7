// Speed of the spectral tools: our real FFT against FFTW's real-to-complex and complex-to-real
// transforms (same lengths, same run), each ratio the median over alternating bursts of the two
// (bench/interleaved_ratio.h), and the smoothing routines at K = 1025. After the runs a table
// gives our FFT time over FFTW's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/interleaved_ratio.h"
#include "dsp/real_fft.h"
#include "dsp/spectral_smoothing.h"

#if VOXCLEAN_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

constexpr int kLengths[] = {512, 2048, 8192};

std::vector<double> RandomValues(int count, double lo, double hi) {
  std::mt19937 random(42);
  std::uniform_real_distribution<double> uniform(lo, hi);
  std::vector<double> values(count);
  for (double& v : values) v = uniform(random);
  return values;
}

int OrderOf(int L) {
  int order = 0;
  while ((1 << order) < L) ++order;
  return order;
}

// One transform per call, in place on buffer or from it. The unscaled forward transform grows
// the values and the scaled inverse shrinks them, so every 32 calls the buffer is restored from
// the original (well before any overflow or subnormal); both sides of a ratio pay the same.
class Restoring {
 public:
  Restoring(double* buffer, std::vector<double> original)
      : buffer_(buffer), original_(std::move(original)) {
    Restore();
  }
  void Tick() {
    if (++calls_ == 32) {
      Restore();
      calls_ = 0;
    }
  }

 private:
  void Restore() { std::copy(original_.begin(), original_.end(), buffer_); }
  double* buffer_;
  std::vector<double> original_;
  int calls_ = 0;
};

// Our transform of length L, on a spectrum or a signal of random values.
// The data start on a cache line, as FFTW's buffers (fftw_alloc) do: a vector's own alignment
// (16 bytes) would leave to chance whether the transform's 32-byte loads straddle two lines, and
// the ratio would move from run to run.
struct OurTransform {
  OurTransform(int L, bool inverse) : storage(L + 8), inverse(inverse) {
    const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
    data = storage.data() + (64 - address % 64) % 64 / sizeof(double);
    fft.Init(OrderOf(L));
    std::vector<double> original = RandomValues(L, -1.0, 1.0);
    if (inverse) fft.Forward(original.data());
    buffer = std::make_unique<Restoring>(data, original);
  }
  void operator()() {
    buffer->Tick();
    if (inverse) {
      fft.Inverse(data);
    } else {
      fft.Forward(data);
    }
    benchmark::ClobberMemory();
  }
  RealFft fft;
  std::vector<double> storage;
  double* data;
  bool inverse;
  std::unique_ptr<Restoring> buffer;
};

#if VOXCLEAN_HAVE_FFTW
// FFTW's real-to-complex or complex-to-real transform of length L (out of place, its fastest
// form), planned with flags.
struct FftwTransform {
  FftwTransform(int L, bool inverse, unsigned flags) {
    real = fftw_alloc_real(L);
    spectrum = fftw_alloc_complex(L / 2 + 1);
    double* raw = reinterpret_cast<double*>(spectrum);
    plan = inverse ? fftw_plan_dft_c2r_1d(L, spectrum, real, flags)
                   : fftw_plan_dft_r2c_1d(L, real, spectrum, flags);
    std::vector<double> original = RandomValues(L, -1.0, 1.0);
    if (inverse) {
      // A spectrum, made by FFTW's forward transform.
      fftw_plan forward = fftw_plan_dft_r2c_1d(L, real, spectrum, FFTW_ESTIMATE);
      std::copy(original.begin(), original.end(), real);
      fftw_execute(forward);
      fftw_destroy_plan(forward);
      original.assign(raw, raw + L + 2);
    }
    buffer = std::make_unique<Restoring>(inverse ? raw : real, original);
  }
  ~FftwTransform() {
    fftw_destroy_plan(plan);
    fftw_free(spectrum);
    fftw_free(real);
  }
  void operator()() {
    buffer->Tick();  // c2r overwrites its input; r2c keeps it
    fftw_execute(plan);
    benchmark::ClobberMemory();
  }
  double* real = nullptr;
  fftw_complex* spectrum = nullptr;
  fftw_plan plan = nullptr;
  std::unique_ptr<Restoring> buffer;
};
#endif

// The ratio table's rows, filled by the runs: ours against FFTW as planned with FFTW_MEASURE,
// and with FFTW_MEASURE | FFTW_NO_SIMD (nearer to what two-wide SSE2 code can do).
// With --benchmark_repetitions, each repetition (new objects, new plans) adds to its row and
// the table gives the medians over them.
struct RatioRow {
  std::vector<bench::InterleavedRatio::Summary> quiet, all, noSimd;
};
std::map<std::pair<int, int>, RatioRow>& Table() {
  static std::map<std::pair<int, int>, RatioRow> table;
  return table;
}

// Short bursts, many pairs: the load of a shared machine changes within milliseconds, and a
// transform's data stays in the caches across bursts.
constexpr int kFftPairs = 801;
constexpr double kFftBurstSeconds = 0.00025;

#if VOXCLEAN_HAVE_FFTW
// FFTW_MEASURE times candidate plans once each, so on a loaded machine it may settle on a slow
// one: the fastest of three plannings (wisdom forgotten before each) is the yardstick.
std::unique_ptr<FftwTransform> FastestFftw(int L, bool inverse, unsigned flags) {
  std::unique_ptr<FftwTransform> best;
  double bestSeconds = 0.0;
  for (int planning = 0; planning < 3; ++planning) {
    fftw_forget_wisdom();
    auto candidate = std::make_unique<FftwTransform>(L, inverse, flags);
    std::vector<double> bursts;
    for (int i = 0; i < 21; ++i) {
      bursts.push_back(bench::BurstSecondsPerCall(*candidate, kFftBurstSeconds));
    }
    const double seconds = *std::min_element(bursts.begin(), bursts.end());
    if (!best || seconds < bestSeconds) best = std::move(candidate), bestSeconds = seconds;
  }
  return best;
}
#endif

// Ours against FFTW, direction 0 forward, 1 inverse: medians over alternating bursts, in the
// counters "ratio" (the quiet pairs') and "all" (every pair's).
void FftRatio(benchmark::State& state, int L, int direction, bool noSimd) {
  OurTransform ours(L, direction == 1);
#if VOXCLEAN_HAVE_FFTW
  const std::unique_ptr<FftwTransform> fftw =
      FastestFftw(L, direction == 1, FFTW_MEASURE | (noSimd ? FFTW_NO_SIMD : 0u));
  const bench::InterleavedRatio ratio = bench::MeasureRatio(state, "all", std::ref(ours), 1.0,
                                                            std::ref(*fftw), 1.0, kFftBurstSeconds);
  state.counters["ratio"] = ratio.Quiet().ratio;
  RatioRow& row = Table()[{direction, L}];
  if (noSimd) {
    row.noSimd.push_back(ratio.Quiet());
  } else {
    row.quiet.push_back(ratio.Quiet());
    row.all.push_back(ratio.All());
  }
#else
  (void)noSimd;
  bench::MeasureRatio(state, "ratio", std::ref(ours), 1.0, std::ref(ours), 1.0, kFftBurstSeconds);
#endif
}

// The median of one field over a row's repetitions.
double MedianOf(const std::vector<bench::InterleavedRatio::Summary>& runs,
                double bench::InterleavedRatio::Summary::*field) {
  std::vector<double> values;
  for (const auto& run : runs) values.push_back(run.*field);
  return bench::Median(values);
}

void PrintRatios() {
  if (Table().empty()) return;
  std::printf(
      "\nFFT time, ours over FFTW's: medians over the quietest quarter of %d pairs of alternating\n"
      "bursts (microseconds; \"all\" the median ratio over every pair; FFTW planned with\n"
      "FFTW_MEASURE, the fastest of three plannings, and with FFTW_MEASURE | FFTW_NO_SIMD;\n"
      "with --benchmark_repetitions, medians over the repetitions):\n",
      kFftPairs);
  std::printf("%8s %8s %10s %10s %8s %8s %12s %8s\n", "L", "dir", "ours", "fftw", "ratio", "all",
              "fftw-nosimd", "ratio");
  for (const auto& entry : Table()) {
    const RatioRow& row = entry.second;
    using Summary = bench::InterleavedRatio::Summary;
    std::printf(
        "%8d %8s %10.3f %10.3f %8.2f %8.2f %12.3f %8.2f\n", entry.first.second,
        entry.first.first == 0 ? "Forward" : "Inverse", 1e6 * MedianOf(row.quiet, &Summary::work),
        1e6 * MedianOf(row.quiet, &Summary::reference), MedianOf(row.quiet, &Summary::ratio),
        MedianOf(row.all, &Summary::ratio), 1e6 * MedianOf(row.noSimd, &Summary::reference),
        MedianOf(row.noSimd, &Summary::ratio));
  }
}

constexpr int kBins = 1025;

void Smoothing(benchmark::State& state, int selector) {
  // A positive spectrum with a wide dynamic range, like a power spectrum.
  std::vector<double> src = RandomValues(kBins, -6.0, 2.0);
  for (double& v : src) v = std::pow(10.0, v);
  std::vector<double> dst(kBins);
  for (auto _ : state) {
    SmoothSpectrum(src.data(), dst.data(), kBins, 2 * (kBins - 1), 48000, selector);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}

// Two smoothings side by side as the engine runs them for a pair of channels (smooth(src, other,
// dst, otherDst)), on a spectrum like the one above and a scaled copy.
template <class Smooth>
void SmoothingPair(benchmark::State& state, Smooth smooth) {
  std::vector<double> src = RandomValues(kBins, -6.0, 2.0);
  for (double& v : src) v = std::pow(10.0, v);
  std::vector<double> other = src;
  for (double& v : other) v *= 0.5;
  std::vector<double> dst(kBins), otherDst(kBins);
  for (auto _ : state) {
    smooth(src.data(), other.data(), dst.data(), otherDst.data());
    benchmark::DoNotOptimize(dst.data());
    benchmark::DoNotOptimize(otherDst.data());
    benchmark::ClobberMemory();
  }
}

// Bark smoothing by prepared runs as the engine smooths: one spectrum, or two at once.
void PreparedBarkSmoothing(benchmark::State& state, int spectra) {
  SmoothingRuns runs;
  runs.Reserve(kBins);
  runs.Prepare(kBins, 2 * (kBins - 1), 48000, kSmoothingBark);
  SmoothingPair(state, [&runs, spectra](const double* a, const double* b, double* x, double* y) {
    if (spectra == 1) {
      runs.Smooth(a, x);
    } else {
      runs.SmoothTwo(a, b, x, y);
    }
  });
}

// Two 1/n-octave smoothings at once by runs laid out for them, as the engine smooths.
void PreparedOctaveSmoothingTwo(benchmark::State& state, int n) {
  SmoothingRuns runs;
  runs.Reserve(kBins);
  runs.Prepare(kBins, 2 * (kBins - 1), 48000, n);
  SmoothingPair(state, [&runs](const double* a, const double* b, double* x, double* y) {
    runs.SmoothTwo(a, b, x, y);
  });
}

// Two 1/n-octave smoothings at once by the running sums.
void OctaveSmoothingTwo(benchmark::State& state, int n) {
  SmoothingPair(state, [n](const double* a, const double* b, double* x, double* y) {
    FractionalOctaveSmoothTwo(a, b, x, y, kBins, n);
  });
}

// The same third- or 24th-octave means by direct run sums (cost K times the run length), as the
// yardstick of the running sums.
void DirectOctaveSmoothing(benchmark::State& state, int n) {
  std::vector<double> src = RandomValues(kBins, -6.0, 2.0);
  for (double& v : src) v = std::pow(10.0, v);
  std::vector<double> dst(kBins);
  const double W = std::pow(2.0, 1.0 / (2.0 * n)) - std::pow(2.0, -1.0 / (2.0 * n));
  for (auto _ : state) {
    for (int i = 0; i < kBins; ++i) {
      int d = static_cast<int>(i * W);
      if (i + d > kBins) d = kBins - i;
      const int lo = std::max(0, i - d), hi = std::min(kBins - 1, i + d);
      double sum = 0.0;
      for (int j = lo; j <= hi; ++j) sum += src[j];
      dst[i] = sum / (hi - lo + 1);
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}

double Fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

void Register() {
  for (int direction : {0, 1}) {
    for (int L : kLengths) {
      for (bool noSimd : {false, true}) {
        const std::string name = std::string(direction == 0 ? "Forward" : "Inverse") + "/" +
                                 std::to_string(L) +
                                 (noSimd ? "/OursOverFftwNoSimd" : "/OursOverFftw");
        benchmark::RegisterBenchmark(name.c_str(), FftRatio, L, direction, noSimd)
            ->Iterations(kFftPairs)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
      }
    }
  }
  using Smoother = void (*)(benchmark::State&, int);
  const struct {
    const char* name;
    Smoother run;
    int selector;
  } smoothings[] = {
      {"Smooth/ThirdOctave/K1025", Smoothing, 3},
      {"Smooth/24thOctave/K1025", Smoothing, 24},
      {"SmoothTwo/ThirdOctave/K1025", OctaveSmoothingTwo, 3},
      {"SmoothTwo/ThirdOctavePrepared/K1025", PreparedOctaveSmoothingTwo, 3},
      {"DirectSums/ThirdOctave/K1025", DirectOctaveSmoothing, 3},
      {"DirectSums/24thOctave/K1025", DirectOctaveSmoothing, 24},
      {"Smooth/Bark48k/K1025", Smoothing, kSmoothingBark},
      {"Smooth/Bark48kPrepared/K1025", PreparedBarkSmoothing, 1},
      {"SmoothTwo/Bark48kPrepared/K1025", PreparedBarkSmoothing, 2},
  };
  for (const auto& s : smoothings) {
    benchmark::RegisterBenchmark(s.name, s.run, s.selector)
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", Fastest);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  PrintRatios();
  benchmark::Shutdown();
  return 0;
}
