#include "dsp/spectral_smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Smoother = std::function<void(const double*, double*, int)>;
using Bounds = std::pair<int, int>;

// The runs [lo, hi] a smoother averages, read back from the means of j and j^2:
// the mean of j is (lo + hi) / 2 and the variance of j over the run is (count^2 - 1) / 12.
std::vector<Bounds> Runs(const Smoother& smooth, int K) {
  std::vector<double> linear(K), square(K), meanLinear(K), meanSquare(K);
  for (int j = 0; j < K; ++j) linear[j] = j, square[j] = double(j) * j;
  smooth(linear.data(), meanLinear.data(), K);
  smooth(square.data(), meanSquare.data(), K);
  std::vector<Bounds> runs(K);
  for (int i = 0; i < K; ++i) {
    const double variance = meanSquare[i] - meanLinear[i] * meanLinear[i];
    const int count = static_cast<int>(std::lround(std::sqrt(12.0 * variance + 1.0)));
    const int lo = static_cast<int>(std::lround(meanLinear[i] - (count - 1) / 2.0));
    runs[i] = {lo, lo + count - 1};
  }
  return runs;
}

Smoother Octave(int n) {
  return [n](const double* s, double* d, int K) { FractionalOctaveSmooth(s, d, K, n); };
}
Smoother Bark(int L, int fs) {
  return [L, fs](const double* s, double* d, int K) { BarkSmooth(s, d, K, L, fs); };
}
// The smoothing `selector` by runs laid out for it.
Smoother Prepared(int selector, int L, int fs) {
  return [selector, L, fs](const double* s, double* d, int K) {
    SmoothingRuns runs;
    runs.Reserve(K);
    runs.Prepare(K, L, fs, selector);
    runs.Smooth(s, d);
  };
}

// got within `ulps` units in the last place of expected, bin by bin (exact zeros exactly).
void ExpectWithinUlps(const std::vector<double>& got, const std::vector<double>& expected,
                      double ulps, const std::string& what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    const double e = expected[i];
    if (e == 0.0) {
      ASSERT_EQ(got[i], 0.0) << what << " bin " << i;
    } else {
      const double ulp = std::nextafter(std::fabs(e), INFINITY) - std::fabs(e);
      ASSERT_LE(std::fabs(got[i] - e), ulps * ulp) << what << " bin " << i;
    }
  }
}

TEST(SpectralSmoothing, ThirdOctaveRunsFor257Bins) {
  const std::vector<Bounds> runs = Runs(Octave(3), 257);
  const std::vector<std::pair<int, Bounds>> expected = {
      {0, {0, 0}},       {1, {1, 1}},       {4, {4, 4}},       {5, {4, 6}},      {100, {77, 123}},
      {200, {154, 246}}, {210, {163, 256}}, {250, {243, 256}}, {256, {255, 256}}};
  for (const auto& [bin, run] : expected) EXPECT_EQ(runs[bin], run) << "bin " << bin;
}

TEST(SpectralSmoothing, BarkRunsFor512PointsAt16k) {
  const std::vector<Bounds> runs = Runs(Bark(512, 16000), 257);
  const std::vector<std::pair<int, Bounds>> expected = {
      {0, {0, 3}},   {1, {0, 2}},      {2, {0, 3}},       {3, {2, 4}},
      {10, {8, 12}}, {100, {92, 108}}, {200, {181, 222}}, {256, {228, 256}}};
  for (const auto& [bin, run] : expected) EXPECT_EQ(runs[bin], run) << "bin " << bin;
}

// Every run holds its own bin, stays within the bins and moves up with it, for every choice and
// rates up to 768 kHz. Above about 206 kHz the top Bark edges lie past the end of the Bark scale
// (they must end at the top bin), and at 192 kHz with 16385 bins i * fs passes 32 bits.
TEST(SpectralSmoothing, RunsHoldTheirBinAndMoveUpAtEveryRate) {
  struct Case {
    const char* name;
    Smoother smooth;
    int K;
  };
  std::vector<Case> cases;
  for (int n : {1, 3, 12, 24, 48, 96}) cases.push_back({"octave", Octave(n), 1025});
  for (int fs : {8000, 48000, 192000, 206000, 256000, 384000, 768000}) {
    for (int L : {512, 32768}) cases.push_back({"bark", Bark(L, fs), L / 2 + 1});
  }
  for (const Case& c : cases) {
    const std::vector<Bounds> runs = Runs(c.smooth, c.K);
    for (int i = 0; i < c.K; ++i) {
      ASSERT_LE(0, runs[i].first) << c.name << " K " << c.K << " bin " << i;
      ASSERT_LE(runs[i].first, i) << c.name << " K " << c.K << " bin " << i;
      // A Bark bin below about 2.2 Hz, whose upper edge lies below 0 Bark, takes bin 0 alone.
      const bool belowTheScale = runs[i].first == 0 && runs[i].second == 0;
      if (!belowTheScale) {
        ASSERT_LE(i, runs[i].second) << c.name << " K " << c.K << " bin " << i;
      }
      ASSERT_LT(runs[i].second, c.K) << c.name << " K " << c.K << " bin " << i;
      if (i > 1) {  // bin 0 counts as 0 Bark, below bin 1 (about -0.1 Bark at 16 kHz)
        ASSERT_LE(runs[i - 1].first, runs[i].first) << c.name << " K " << c.K << " bin " << i;
        ASSERT_LE(runs[i - 1].second, runs[i].second) << c.name << " K " << c.K << " bin " << i;
      }
    }
  }
  // At 8 kHz with L = 32768 bins 1 to 8 lie below 2.2 Hz: their runs are [0, 0].
  const std::vector<Bounds> low = Runs(Bark(32768, 8000), 16385);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(Bounds(0, 0), low[i]) << i;
  EXPECT_EQ(0, low[9].first);
  EXPECT_LE(9, low[9].second);
  // At 384 kHz the top run starts near 66 kHz and ends at the top bin.
  const std::vector<Bounds> top = Runs(Bark(512, 384000), 257);
  EXPECT_EQ(top[256].second, 256);
  EXPECT_GT(top[256].first, 80);
}

// The running sums give the means of direct sums to double precision, also where a loud
// stretch is followed by quiet bins and by exact zeros (which must give exactly 0).
TEST(SpectralSmoothing, MeansMatchDirectSums) {
  const int K = 2049;
  std::mt19937 random(3);
  std::uniform_real_distribution<double> exponent(-3.0, 3.0);
  std::vector<double> src(K);
  for (int j = 0; j < K; ++j) {
    const double scale = j < 300 ? 1e12 : (j < 1200 ? 1e-6 : 0.0);
    src[j] = scale * std::pow(10.0, exponent(random));
  }
  for (const Smoother& smooth :
       {Octave(1), Octave(3), Octave(24), Bark(4096, 48000), Prepared(kSmoothingBark, 4096, 48000),
        Prepared(3, 4096, 48000), Prepared(24, 4096, 48000)}) {
    std::vector<double> dst(K);
    smooth(src.data(), dst.data(), K);
    const std::vector<Bounds> runs = Runs(smooth, K);
    for (int i = 0; i < K; ++i) {
      long double sum = 0.0L;
      for (int j = runs[i].first; j <= runs[i].second; ++j) sum += src[j];
      const double mean = static_cast<double>(sum / (runs[i].second - runs[i].first + 1));
      if (mean == 0.0) {
        ASSERT_EQ(dst[i], 0.0) << i;
      } else {
        ASSERT_NEAR(dst[i] / mean, 1.0, 1e-14) << i;
      }
    }
  }
}

TEST(SpectralSmoothing, ConstantStaysConstant) {
  const std::vector<double> src(1025, 0.7);
  for (const Smoother& smooth : {Octave(1), Octave(96), Bark(2048, 44100)}) {
    std::vector<double> dst(1025);
    smooth(src.data(), dst.data(), 1025);
    for (double v : dst) ASSERT_DOUBLE_EQ(v, 0.7);
  }
}

TEST(SpectralSmoothing, SelectorChoosesTheRoutine) {
  const int K = 257, L = 512, fs = 16000;
  std::vector<double> src(K);
  for (int j = 0; j < K; ++j) src[j] = std::sin(0.37 * j) + 2.0;
  struct Case {
    int selector;
    Smoother expected;
  };
  const Smoother copy = [](const double* s, double* d, int n) { std::copy(s, s + n, d); };
  for (const Case& c : {Case{kSmoothingNone, copy}, Case{-4, copy}, Case{1, Octave(1)},
                        Case{24, Octave(24)}, Case{kSmoothingBark, Bark(L, fs)}}) {
    std::vector<double> got(K), expected(K);
    SmoothSpectrum(src.data(), got.data(), K, L, fs, c.selector);
    c.expected(src.data(), expected.data(), K);
    EXPECT_EQ(got, expected) << "selector " << c.selector;
  }
}

// A sample rate of 0 or below gives the bins no frequency: Bark smoothing copies.
TEST(SpectralSmoothing, BarkWithoutSampleRateCopies) {
  std::vector<double> src(257);
  for (int j = 0; j < 257; ++j) src[j] = j * 0.5 - 3.0;
  for (int fs : {0, -16000}) {
    std::vector<double> dst(257, -1.0);
    BarkSmooth(src.data(), dst.data(), 257, 512, fs);
    EXPECT_EQ(dst, src) << fs;
  }
}

// Runs laid out once give the running sums' values (BarkSmooth, FractionalOctaveSmooth) within
// the few ulps of both roundings (two spectra at once give the values of one bit for bit), for
// Bark at ordinary and extreme rates and for fractional octaves, for spectra whose prefix sums
// never cancel deeply, cancel late (a loud band below a quiet top) or often (runs of zeros
// between values over 16 decades); they are laid out only for a smoothing with frequencies and
// within their room, again for another smoothing or rate, and for nothing once released.
TEST(SpectralSmoothing, PreparedRunsGiveTheRunningSumsValues) {
  struct Case {
    int K, L, fs, selector;
  };
  std::mt19937 random(9);
  std::uniform_real_distribution<double> exponent(-8.0, 8.0);
  const std::vector<std::function<double(int, int)>> spectra = {
      [](int j, int) { return 1.5 + std::sin(0.01 * j); },
      [](int j, int K) { return j < K - K / 8 ? 1e12 : 1e-3 + 1e-4 * (j % 7); },
      [&](int j, int) { return j % 97 < 40 ? 0.0 : std::pow(10.0, exponent(random)); },
      // Values below 0 take the general run sums; beside it, each spectrum above must come out
      // as it does alone, by the shorter sums of values >= 0.
      [](int j, int) { return j % 3 == 0 ? -0.5 : 2.0 + j % 11; }};
  const int bark = kSmoothingBark;
  for (const Case& c :
       {Case{257, 512, 16000, bark}, Case{257, 512, 48000, bark}, Case{1025, 2048, 48000, bark},
        Case{4097, 8192, 48000, bark}, Case{16385, 32768, 192000, bark},
        Case{257, 512, 768000, bark}, Case{17, 32, 16000, 3}, Case{129, 256, 16000, 3},
        Case{513, 1024, 48000, 1}, Case{1025, 2048, 48000, 24}, Case{4097, 8192, 48000, 96}}) {
    const std::string name = std::to_string(c.K) + " " + std::to_string(c.fs) + " selector " +
                             std::to_string(c.selector);
    SmoothingRuns runs;
    EXPECT_FALSE(runs.Prepare(c.K, c.L, c.fs, c.selector)) << name;  // no room yet
    runs.Reserve(c.K);
    ASSERT_TRUE(runs.Prepare(c.K, c.L, c.fs, c.selector)) << name;
    std::vector<std::vector<double>> src(spectra.size(), std::vector<double>(c.K));
    std::vector<std::vector<double>> expected = src;
    for (size_t s = 0; s < spectra.size(); ++s) {
      const std::string what = name + " spectrum " + std::to_string(s);
      for (int j = 0; j < c.K; ++j) src[s][j] = spectra[s](j, c.K);
      std::vector<double> reference(c.K);
      SmoothSpectrum(src[s].data(), reference.data(), c.K, c.L, c.fs, c.selector);
      runs.Smooth(src[s].data(), expected[s].data());
      ExpectWithinUlps(expected[s], reference, 3.0, what);
      std::vector<double> got(c.K, -1.0);
      SmoothSpectrum(src[s].data(), got.data(), c.K, c.L, c.fs, c.selector, runs);
      EXPECT_EQ(got, expected[s]) << what;
    }
    // Two at once, each spectrum beside every other.
    for (size_t s = 0; s < spectra.size(); ++s) {
      for (size_t t = 0; t < spectra.size(); ++t) {
        std::vector<double> got0(c.K, -1.0), got1(c.K, -1.0);
        SmoothSpectrumTwo(src[s].data(), src[t].data(), got0.data(), got1.data(), c.K, c.L, c.fs,
                          c.selector, runs);
        EXPECT_EQ(got0, expected[s]) << name << " spectra " << s << " " << t;
        EXPECT_EQ(got1, expected[t]) << name << " spectra " << s << " " << t;
      }
    }
    // Another smoothing in the same room, then this one again: the same values.
    ASSERT_TRUE(runs.Prepare(c.K, c.L, c.fs, c.selector == bark ? 3 : bark));
    ASSERT_TRUE(runs.Prepare(c.K, c.L, c.fs, c.selector));
    std::vector<double> again(c.K);
    runs.Smooth(src[0].data(), again.data());
    EXPECT_EQ(again, expected[0]) << name;
    EXPECT_FALSE(runs.Prepare(c.K + 1, 2 * c.K, c.fs, c.selector)) << name;
    EXPECT_FALSE(runs.Prepare(c.K, c.L, c.fs, kSmoothingNone)) << name;
    EXPECT_FALSE(runs.Prepare(c.K, c.L, 0, bark)) << name;  // no frequencies
    runs.Release();
    EXPECT_FALSE(runs.Prepare(c.K, c.L, c.fs, c.selector)) << name;
  }
}

// Two spectra smoothed at once over fractional octaves give each one's values alone, bit for
// bit, also where only one of them cancels deeply and starts its sums afresh (a loud band below
// quiet bins, runs of zeros between values over 16 decades, values below 0), beside every other.
TEST(SpectralSmoothing, TwoOctaveSmoothingsGiveTheValuesOfEach) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> exponent(-8.0, 8.0);
  const std::vector<std::function<double(int, int)>> spectra = {
      [](int j, int) { return 1.5 + std::sin(0.01 * j); },
      [](int j, int K) { return j < K / 3 ? 1e12 : 1e-3 + 1e-4 * (j % 7); },
      [&](int j, int) { return j % 97 < 40 ? 0.0 : std::pow(10.0, exponent(random)); },
      [](int j, int) { return j % 3 == 0 ? -0.5 : 2.0 + j % 11; }};
  for (const int K : {17, 129, 513, 4097}) {
    for (const int n : {1, 3, 24}) {
      std::vector<std::vector<double>> src(spectra.size(), std::vector<double>(K));
      std::vector<std::vector<double>> alone = src;
      for (size_t s = 0; s < spectra.size(); ++s) {
        for (int j = 0; j < K; ++j) src[s][j] = spectra[s](j, K);
        FractionalOctaveSmooth(src[s].data(), alone[s].data(), K, n);
      }
      for (size_t s = 0; s < spectra.size(); ++s) {
        for (size_t t = 0; t < spectra.size(); ++t) {
          const std::string what = "K " + std::to_string(K) + " n " + std::to_string(n) +
                                   " spectra " + std::to_string(s) + " " + std::to_string(t);
          std::vector<double> got0(K, -1.0), got1(K, -1.0);
          FractionalOctaveSmoothTwo(src[s].data(), src[t].data(), got0.data(), got1.data(), K, n);
          ASSERT_EQ(got0, alone[s]) << what;
          ASSERT_EQ(got1, alone[t]) << what;
          SmoothingRuns unprepared;  // no room: the running sums
          std::fill(got0.begin(), got0.end(), -1.0);
          std::fill(got1.begin(), got1.end(), -1.0);
          SmoothSpectrumTwo(src[s].data(), src[t].data(), got0.data(), got1.data(), K, 2 * K - 2,
                            16000, n, unprepared);
          ASSERT_EQ(got0, alone[s]) << what;
          ASSERT_EQ(got1, alone[t]) << what;
        }
      }
    }
  }
}

}  // namespace
