// Speed of the spectral tools: our real FFT side by side with FFTW's real-to-complex and
// complex-to-real transforms (same lengths, same run), and the smoothing routines at K = 1025.
// After the runs a table gives our FFT time over FFTW's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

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

// Times fn(), which transforms buffer in place or from it. The unscaled forward transform grows
// the values and the scaled inverse shrinks them, so every 32 calls the buffer is restored from
// the original, outside the timing (well before any overflow or subnormal).
template <class Fn>
void TimeTransform(benchmark::State& state, std::vector<double>& buffer,
                   const std::vector<double>& original, Fn fn) {
  int calls = 0;
  for (auto _ : state) {
    if (++calls == 32) {
      state.PauseTiming();
      buffer = original;
      calls = 0;
      state.ResumeTiming();
    }
    fn();
    benchmark::ClobberMemory();
  }
}

int OrderOf(int L) {
  int order = 0;
  while ((1 << order) < L) ++order;
  return order;
}

void OurForward(benchmark::State& state, int L) {
  RealFft fft;
  fft.Init(OrderOf(L));
  const std::vector<double> original = RandomValues(L, -1.0, 1.0);
  std::vector<double> data = original;
  TimeTransform(state, data, original, [&] { fft.Forward(data.data()); });
}

void OurInverse(benchmark::State& state, int L) {
  RealFft fft;
  fft.Init(OrderOf(L));
  std::vector<double> original = RandomValues(L, -1.0, 1.0);
  fft.Forward(original.data());
  std::vector<double> data = original;
  TimeTransform(state, data, original, [&] { fft.Inverse(data.data()); });
}

#if VOXCLEAN_HAVE_FFTW
void FftwForward(benchmark::State& state, int L, unsigned flags) {
  double* in = fftw_alloc_real(L);
  fftw_complex* out = fftw_alloc_complex(L / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(L, in, out, flags);
  const std::vector<double> original = RandomValues(L, -1.0, 1.0);
  std::copy(original.begin(), original.end(), in);
  for (auto _ : state) {  // r2c keeps its input
    fftw_execute(plan);
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
  fftw_free(out);
  fftw_free(in);
}

void FftwInverse(benchmark::State& state, int L, unsigned flags) {
  fftw_complex* in = fftw_alloc_complex(L / 2 + 1);
  double* out = fftw_alloc_real(L);
  fftw_plan plan = fftw_plan_dft_c2r_1d(L, in, out, flags);
  const std::vector<double> signal = RandomValues(L, -1.0, 1.0);
  std::vector<double> original(L + 2);
  {
    double* x = fftw_alloc_real(L);
    fftw_complex* X = fftw_alloc_complex(L / 2 + 1);
    fftw_plan forward = fftw_plan_dft_r2c_1d(L, x, X, FFTW_ESTIMATE);
    std::copy(signal.begin(), signal.end(), x);
    fftw_execute(forward);
    for (int k = 0; k <= L / 2; ++k) original[2 * k] = X[k][0], original[2 * k + 1] = X[k][1];
    fftw_destroy_plan(forward);
    fftw_free(X);
    fftw_free(x);
  }
  // c2r overwrites its input: restore it as for our transforms.
  std::vector<double> buffer = original;
  double* raw = reinterpret_cast<double*>(in);
  std::copy(buffer.begin(), buffer.end(), raw);
  int calls = 0;
  for (auto _ : state) {
    if (++calls == 32) {
      state.PauseTiming();
      std::copy(original.begin(), original.end(), raw);
      calls = 0;
      state.ResumeTiming();
    }
    fftw_execute(plan);
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
  fftw_free(out);
  fftw_free(in);
}
// FFTW as it runs here (its AVX codelets on a machine that has them), and without its SIMD
// codelets, nearer to what two-wide SSE2 code can do.
void FftwForwardMeasure(benchmark::State& state, int L) {
  FftwForward(state, L, FFTW_MEASURE);
}
void FftwInverseMeasure(benchmark::State& state, int L) {
  FftwInverse(state, L, FFTW_MEASURE);
}
void FftwForwardNoSimd(benchmark::State& state, int L) {
  FftwForward(state, L, FFTW_MEASURE | FFTW_NO_SIMD);
}
void FftwInverseNoSimd(benchmark::State& state, int L) {
  FftwInverse(state, L, FFTW_MEASURE | FFTW_NO_SIMD);
}
#endif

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

// Keeps the time per iteration of every run, for the ratio table: with repetitions
// (--benchmark_repetitions=5 --benchmark_display_aggregates_only=true), the fastest repetition,
// the one least disturbed by other load.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
      if (run.run_type != Run::RT_Iteration && !fastest) continue;
      const std::string& name = run.run_name.function_name;
      const double time = run.GetAdjustedRealTime();
      const auto known = times_.find(name);
      if (known == times_.end() || time < known->second) times_[name] = time;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    std::printf(
        "\nFFT time, ours over FFTW's (microseconds; FFTW as planned with FFTW_MEASURE,\n"
        "and with FFTW_MEASURE | FFTW_NO_SIMD):\n");
    std::printf("%8s %8s %10s %10s %8s %12s %8s\n", "L", "dir", "ours", "fftw", "ratio",
                "fftw-nosimd", "ratio");
    for (const char* direction : {"Forward", "Inverse"}) {
      for (int L : kLengths) {
        const double ours = Time(Name("Our", direction, L));
        const double fftw = Time(Name("Fftw", direction, L));
        const double scalar = Time(Name("FftwNoSimd", direction, L));
        if (ours == 0.0 || fftw == 0.0 || scalar == 0.0) continue;
        std::printf("%8d %8s %10.3f %10.3f %8.2f %12.3f %8.2f\n", L, direction, ours, fftw,
                    ours / fftw, scalar, ours / scalar);
      }
    }
  }

  double Time(const std::string& name) const {
    const auto found = times_.find(name);
    return found == times_.end() ? 0.0 : found->second;
  }

  static std::string Name(const char* who, const char* direction, int L) {
    return std::string(who) + direction + "/" + std::to_string(L);
  }

 private:
  std::map<std::string, double> times_;
};

double Fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

void Register() {
  using Transform = void (*)(benchmark::State&, int);
  struct Entry {
    const char* who;
    const char* direction;
    Transform run;
  };
  const Entry transforms[] = {
    {"Our", "Forward", OurForward},
#if VOXCLEAN_HAVE_FFTW
    {"Fftw", "Forward", FftwForwardMeasure},
    {"FftwNoSimd", "Forward", FftwForwardNoSimd},
#endif
    {"Our", "Inverse", OurInverse},
#if VOXCLEAN_HAVE_FFTW
    {"Fftw", "Inverse", FftwInverseMeasure},
    {"FftwNoSimd", "Inverse", FftwInverseNoSimd},
#endif
  };
  for (int L : kLengths) {
    for (const Entry& e : transforms) {
      benchmark::RegisterBenchmark(RatioReporter::Name(e.who, e.direction, L).c_str(), e.run, L)
          ->Unit(benchmark::kMicrosecond)
          ->ComputeStatistics("min", Fastest);
    }
  }
  const struct {
    const char* name;
    Transform run;
    int selector;
  } smoothings[] = {
      {"Smooth/ThirdOctave/K1025", Smoothing, 3},
      {"Smooth/24thOctave/K1025", Smoothing, 24},
      {"DirectSums/ThirdOctave/K1025", DirectOctaveSmoothing, 3},
      {"DirectSums/24thOctave/K1025", DirectOctaveSmoothing, 24},
      {"Smooth/Bark48k/K1025", Smoothing, kSmoothingBark},
  };
  for (const auto& s : smoothings) {
    benchmark::RegisterBenchmark(s.name, s.run, s.selector)
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", Fastest);
  }
}

// The console options that the library's own reporter would take from --benchmark_color (true,
// false or auto, the default: colour on a terminal) and --benchmark_counters_tabular; a reporter
// of one's own is given them explicitly, or it colours its output always.
benchmark::ConsoleReporter::OutputOptions ConsoleOptions(int argc, char** argv) {
  std::string color = "auto";
  bool tabular = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const std::string colorFlag = "--benchmark_color=",
                      tabularFlag = "--benchmark_counters_tabular=";
    if (argument.rfind(colorFlag, 0) == 0) color = argument.substr(colorFlag.size());
    if (argument.rfind(tabularFlag, 0) == 0) {
      const std::string value = argument.substr(tabularFlag.size());
      tabular = value == "true" || value == "yes" || value == "1";
    }
  }
  const bool colored = color == "true" || color == "yes" || color == "1" || color == "force" ||
                       (color == "auto" && isatty(STDOUT_FILENO) != 0);
  int options = benchmark::ConsoleReporter::OO_None;
  if (colored) options |= benchmark::ConsoleReporter::OO_Color;
  if (tabular) options |= benchmark::ConsoleReporter::OO_Tabular;
  return static_cast<benchmark::ConsoleReporter::OutputOptions>(options);
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  const benchmark::ConsoleReporter::OutputOptions options = ConsoleOptions(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(options);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
