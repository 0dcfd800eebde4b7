#include "dsp/real_fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "dsp/vector_ops.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;
constexpr double kPi = 3.141592653589793;

std::vector<double> RandomSignal(int L, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> x(L);
  for (double& v : x) v = uniform(random);
  return x;
}

// Bin k of a Pack spectrum.
std::complex<double> Bin(const std::vector<double>& pack, int k) {
  const int L = static_cast<int>(pack.size());
  if (k == 0) return pack[0];
  if (k == L / 2) return pack[L - 1];
  return {pack[2 * k - 1], pack[2 * k]};
}

TEST(RealFft, InitAcceptsOrders5To15Only) {
  RealFft fft;
  for (int order : {-1, 0, 4, 16, 31}) {
    EXPECT_FALSE(fft.Init(order)) << order;
    EXPECT_TRUE(fft.Empty());
  }
  ASSERT_TRUE(fft.Init(5));
  EXPECT_EQ(fft.Length(), 32);
  ASSERT_TRUE(fft.Init(15));
  EXPECT_EQ(fft.Length(), 32768);
  fft.Release();
  fft.Release();
  EXPECT_TRUE(fft.Empty());
}

// Forward against a direct DFT in long double. Tolerance: 4 L eps on inputs within +-1 (the
// spectrum values grow to about sqrt(L), each through log2(L) rounded stages).
TEST(RealFft, ForwardMatchesDirectDft) {
  for (int order = 5; order <= 9; ++order) {
    const int L = 1 << order;
    RealFft fft;
    ASSERT_TRUE(fft.Init(order));
    const std::vector<double> x = RandomSignal(L, order);
    std::vector<double> X = x;
    fft.Forward(X.data());
    double worst = 0.0;
    for (int k = 0; k <= L / 2; ++k) {
      long double re = 0.0L, im = 0.0L;
      for (int n = 0; n < L; ++n) {
        const long double angle = -2.0L * 3.141592653589793238462643L * ((k * n) % L) / L;
        re += x[n] * std::cos(angle);
        im += x[n] * std::sin(angle);
      }
      const std::complex<double> got = Bin(X, k);
      worst = std::max(worst, std::abs(got - std::complex<double>(re, im)));
    }
    EXPECT_LT(worst, 4.0 * L * kEps) << "L = " << L;
  }
}

// Every length: a tone lands in its bin with the right phase, and the inverse brings the frame
// back within 16 log2(L) eps.
TEST(RealFft, ToneAndRoundTripAtEveryLength) {
  for (int order = 5; order <= 15; ++order) {
    const int L = 1 << order;
    SCOPED_TRACE(L);
    RealFft fft;
    ASSERT_TRUE(fft.Init(order));

    const int k0 = L / 8 + 3;
    std::vector<double> tone(L);
    for (int n = 0; n < L; ++n) {
      tone[n] = std::cos(2.0 * kPi * (static_cast<double>((int64_t{k0} * n) % L) / L) + 0.3);
    }
    fft.Forward(tone.data());
    for (int k : {0, 1, k0 - 1, k0, k0 + 1, L / 2}) {
      const std::complex<double> expected = k == k0 ? std::polar(L / 2.0, 0.3) : 0.0;
      EXPECT_LT(std::abs(Bin(tone, k) - expected), 1e-12 * L) << "bin " << k;
    }

    const std::vector<double> x = RandomSignal(L, 100 + order);
    std::vector<double> y = x;
    fft.Forward(y.data());
    fft.Inverse(y.data());
    double worst = 0.0;
    for (int n = 0; n < L; ++n) worst = std::max(worst, std::fabs(y[n] - x[n]));
    EXPECT_LT(worst, 16.0 * order * kEps);
  }
}

// The SSE2 and AVX2 kernels give the same bits at every length, forward and inverse (on a
// machine without AVX2 both objects run SSE2).
TEST(RealFft, InstructionSetsAgreeBitForBit) {
  for (int order = 5; order <= 15; ++order) {
    const int L = 1 << order;
    SCOPED_TRACE(L);
    RealFft sse2, avx2;
    ASSERT_TRUE(sse2.Init(order, SimdLevel::kSse2));
    ASSERT_TRUE(avx2.Init(order, SupportedSimdLevel()));
    const std::vector<double> x = RandomSignal(L, 200 + order);
    std::vector<double> a = x, b = x;
    sse2.Forward(a.data());
    avx2.Forward(b.data());
    ASSERT_EQ(a, b);
    sse2.Inverse(a.data());
    avx2.Inverse(b.data());
    ASSERT_EQ(a, b);
  }
}

// The transform of samples that are zero in the middle half reads none of it and gives exactly
// the bits of the full transform, on both instruction sets; some samples are +-0.
TEST(RealFft, ForwardOfEndsIsTheForwardOfTheSamplesAroundZeros) {
  for (int order = 5; order <= 15; ++order) {
    const int L = 1 << order;
    for (SimdLevel level : {SimdLevel::kSse2, SupportedSimdLevel()}) {
      SCOPED_TRACE(testing::Message() << L << " " << static_cast<int>(level));
      RealFft fft;
      ASSERT_TRUE(fft.Init(order, level));
      std::vector<double> full = RandomSignal(L, 300 + order);
      for (int i = 0; i < L; i += 7) full[i] = i % 2 == 0 ? -0.0 : 0.0;
      std::vector<double> ends = full;
      std::fill(full.begin() + L / 4, full.begin() + 3 * L / 4, 0.0);
      std::fill(ends.begin() + L / 4, ends.begin() + 3 * L / 4, std::nan(""));
      fft.Forward(full.data());
      fft.ForwardOfEnds(ends.data());
      ASSERT_EQ(0, std::memcmp(full.data(), ends.data(), L * sizeof(double)));
    }
  }
}

TEST(RealFft, DcAndNyquistSitAtBothEnds) {
  RealFft fft;
  ASSERT_TRUE(fft.Init(6));
  std::vector<double> x(64);
  for (int n = 0; n < 64; ++n) x[n] = 2.0 + (n % 2 == 0 ? 0.5 : -0.5);
  fft.Forward(x.data());
  EXPECT_NEAR(x[0], 128.0, 1e-13);
  EXPECT_NEAR(x[63], 32.0, 1e-13);
  for (int i = 1; i < 63; ++i) EXPECT_NEAR(x[i], 0.0, 1e-13) << i;
}

// Products of two Pack spectra are circular convolutions of the frames.
TEST(VectorOps, MultiplyPackIsCircularConvolution) {
  const int L = 64;
  RealFft fft;
  ASSERT_TRUE(fft.Init(6));
  const std::vector<double> a = RandomSignal(L, 1), b = RandomSignal(L, 2);
  std::vector<double> A = a, B = b, product(L);
  fft.Forward(A.data());
  fft.Forward(B.data());
  MultiplyPack(A.data(), B.data(), product.data(), L);
  MultiplyPack(A.data(), B.data(), A.data(), L);  // in place gives the same
  EXPECT_EQ(A, product);
  fft.Inverse(product.data());
  for (int n = 0; n < L; ++n) {
    double direct = 0.0;
    for (int m = 0; m < L; ++m) direct += a[m] * b[(n - m + L) % L];
    EXPECT_NEAR(product[n], direct, 1e-13) << n;
  }
}

TEST(VectorOps, PackPower) {
  const std::vector<double> pack = {3.0, 1.0, 2.0, -2.0, 0.5, -4.0};  // L = 6: bins 0..3
  std::vector<double> power(4);
  PackPower(pack.data(), power.data(), 6);
  EXPECT_EQ(power, (std::vector<double>{9.0, 5.0, 4.25, 16.0}));
}

}  // namespace
