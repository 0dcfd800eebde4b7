#include "dsp/vector_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

std::vector<double> Values(int L, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(-2.0, 2.0);
  std::vector<double> x(L);
  for (double& v : x) v = uniform(random);
  return x;
}

// The products bin by bin as written, with the real bins 0 and L/2.
std::vector<double> PlainProducts(const std::vector<double>& a, const std::vector<double>& b) {
  const int L = static_cast<int>(a.size());
  std::vector<double> d(L);
  d[0] = a[0] * b[0];
  d[L - 1] = a[L - 1] * b[L - 1];
  for (int i = 1; i + 1 < L; i += 2) {
    d[i] = a[i] * b[i] - a[i + 1] * b[i + 1];
    d[i + 1] = a[i] * b[i + 1] + a[i + 1] * b[i];
  }
  return d;
}

// The vector loop gives the plain products bit for bit, at lengths with and without a bin left
// for the scalar tail, into a third array and in place of each operand.
TEST(VectorOps, MultiplyPackGivesThePlainProducts) {
  for (int L : {2, 4, 6, 8, 10, 64, 2048}) {
    const std::vector<double> a = Values(L, 1), b = Values(L, 2);
    const std::vector<double> expected = PlainProducts(a, b);
    std::vector<double> d(L);
    MultiplyPack(a.data(), b.data(), d.data(), L);
    EXPECT_EQ(d, expected) << L;
    for (int operand = 0; operand < 2; ++operand) {
      std::vector<double> x = a, y = b;
      double* dst = operand == 0 ? x.data() : y.data();
      MultiplyPack(x.data(), y.data(), dst, L);
      EXPECT_EQ(std::vector<double>(dst, dst + L), expected) << L << " in place of " << operand;
    }
  }
}

// The windowed values as plain products, and the largest magnitude, into a fourth array and in
// place, wherever the largest value stands and with every value 0.
TEST(VectorOps, WindowAndPeakGivesProductsAndLargestMagnitude) {
  for (int count : {4, 8, 12, 1024}) {
    for (int loudest = -1; loudest < count; loudest += std::max(1, count / 5)) {
      std::vector<double> x = Values(count, 4);
      if (loudest < 0) std::fill(x.begin(), x.end(), 0.0);
      if (loudest >= 0) x[loudest] = -3.0;
      const std::vector<double> window = Values(count, 5);
      std::vector<double> expected(count);
      double peak = 0.0;
      for (int i = 0; i < count; ++i) {
        expected[i] = x[i] * window[i];
        peak = std::max(peak, std::fabs(x[i]));
      }
      std::vector<double> y(count);
      EXPECT_EQ(WindowAndPeak(x.data(), window.data(), y.data(), count), peak) << count;
      EXPECT_EQ(y, expected) << count;
      EXPECT_EQ(WindowAndPeak(x.data(), window.data(), x.data(), count), peak) << count;
      EXPECT_EQ(x, expected) << count;
    }
  }
}

// The power of every bin as written, at lengths with and without bins left for the scalar tail.
TEST(VectorOps, PackPowerGivesThePlainSquares) {
  for (int L : {2, 4, 6, 8, 10, 16, 18, 2048}) {
    const std::vector<double> x = Values(L, 6);
    std::vector<double> expected(L / 2 + 1), power(L / 2 + 1);
    expected[0] = x[0] * x[0];
    expected[L / 2] = x[L - 1] * x[L - 1];
    for (int k = 1; k < L / 2; ++k) expected[k] = x[2 * k - 1] * x[2 * k - 1] + x[2 * k] * x[2 * k];
    PackPower(x.data(), power.data(), L);
    EXPECT_EQ(power, expected) << L;
  }
}

// Scaled values within the limit, the limit beyond it, 0 for what is not finite; those values
// windowed, their largest magnitude, and whether one of them is -0 (only the input's -0 is).
TEST(VectorOps, ScaleWindowAndPeakClampsClearsAndWindows) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> x = {1.0,  -3.0, 5e6, -5e6, inf, -inf, std::nan(""), 7.0,
                                 -0.0, 2e5,  0.0, -2e5, 4e6, 1.0,  2.0,          -1.0};
  const std::vector<double> scaled = {0.5,  -1.5, 1e6, -1e6, 0.0, 0.0, 0.0, 3.5,
                                      -0.0, 1e5,  0.0, -1e5, 1e6, 0.5, 1.0, -0.5};
  const std::vector<double> window = Values(16, 7);
  for (int count : {4, 8, 12, 16}) {
    std::vector<double> y(count), w(count);
    bool negativeZero = true;
    const double peak = ScaleWindowAndPeak(x.data(), 0.5, 1e6, window.data(), count, y.data(),
                                           w.data(), negativeZero);
    double expectedPeak = 0.0;
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(std::signbit(y[i]), std::signbit(scaled[i])) << i;
      EXPECT_EQ(y[i], scaled[i]) << i;
      EXPECT_EQ(w[i], scaled[i] * window[i]) << i;
      expectedPeak = std::max(expectedPeak, std::fabs(scaled[i]));
    }
    EXPECT_EQ(peak, expectedPeak) << count;
    EXPECT_EQ(negativeZero, count > 8) << count;
  }
}

// Real parts G(k) w(k) (or G(k)) beside zeros, at lengths with and without a scalar tail.
TEST(VectorOps, RealPackSetsRealPartsBesideZeros) {
  for (int L : {2, 4, 8, 10, 16, 18, 2048}) {
    const std::vector<double> G = Values(L / 2 + 1, 7), weights = Values(L / 2 + 1, 8);
    for (const double* w : {static_cast<const double*>(nullptr), weights.data()}) {
      std::vector<double> expected(L, 0.0), pack(L, -1.0);
      for (int k = 0; k <= L / 2; ++k) {
        expected[k == 0 ? 0 : 2 * k - 1] = w == nullptr ? G[k] : G[k] * w[k];
      }
      RealPack(G.data(), w, L, pack.data());
      EXPECT_EQ(pack, expected) << L << (w == nullptr ? "" : " weighted");
    }
  }
}

TEST(VectorOps, OverlapAddAsWritten) {
  for (int N : {1, 2, 3, 4, 5, 8, 1024}) {
    const std::vector<double> y = Values(2 * N, 9), window = Values(2 * N, 10);
    std::vector<double> tail = Values(N, 11), out(N), expectedOut(N), expectedTail(N);
    for (int i = 0; i < N; ++i) {
      expectedOut[i] = 0.7 * (y[i] * window[i] + tail[i]);
      expectedTail[i] = y[N + i] * window[N + i];
    }
    OverlapAdd(y.data(), window.data(), 0.7, N, tail.data(), out.data());
    EXPECT_EQ(out, expectedOut) << N;
    EXPECT_EQ(tail, expectedTail) << N;
  }
}

}  // namespace
