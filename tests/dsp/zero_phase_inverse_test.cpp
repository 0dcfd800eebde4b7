#include "dsp/zero_phase_inverse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dsp/real_fft.h"
#include "dsp/vector_ops.h"

namespace {

std::vector<double> RandomValues(int count, double lo, double hi, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(lo, hi);
  std::vector<double> values(count);
  for (double& v : values) v = uniform(random);
  return values;
}

// The lags the routine gives: 0 .. N/2-1 at their own places and N/2 .. 1 at L - N/2 .. L-1.
std::vector<double> GivenLags(const std::vector<double>& out) {
  const int L = static_cast<int>(out.size()), N = L / 2;
  std::vector<double> lags(out.begin(), out.begin() + N / 2);
  lags.insert(lags.end(), out.end() - N / 2, out.end());
  return lags;
}

TEST(ZeroPhaseInverse, InitAcceptsOrders5To15Only) {
  ZeroPhaseInverse inverse;
  for (int order : {-1, 0, 4, 16, 31}) {
    EXPECT_FALSE(inverse.Init(order)) << order;
    EXPECT_TRUE(inverse.Empty());
  }
  ASSERT_TRUE(inverse.Init(5));
  EXPECT_EQ(inverse.Length(), 32);
  ASSERT_TRUE(inverse.Init(15));
  EXPECT_EQ(inverse.Length(), 32768);
  inverse.Release();
  inverse.Release();
  EXPECT_TRUE(inverse.Empty());
}

// Against the full inverse of the Pack spectrum with zero imaginary parts, at every length, on
// gains in 0..1 (the filter's) and on bins of both signs, with and without weights: within 1e-13
// of the response's peak. Both instruction sets give the same bits (on a machine without AVX2
// both objects run SSE2).
TEST(ZeroPhaseInverse, MatchesFullInverseAtEveryLength) {
  struct Case {
    double lo, hi;
    bool weighted;
  };
  const Case cases[] = {{0.0, 1.0, false}, {0.0, 1.0, true}, {-1.0, 1.0, false}, {-1.0, 1.0, true}};
  for (int order = 5; order <= 15; ++order) {
    const int L = 1 << order, N = L / 2;
    RealFft fft;
    ZeroPhaseInverse sse2, avx2;
    ASSERT_TRUE(fft.Init(order));
    ASSERT_TRUE(sse2.Init(order, SimdLevel::kSse2));
    ASSERT_TRUE(avx2.Init(order, SupportedSimdLevel()));
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "L = " << L << ", bins " << c.lo << " .. " << c.hi
                                      << (c.weighted ? ", weighted" : ""));
      const std::vector<double> X = RandomValues(N + 1, c.lo, c.hi, order);
      const std::vector<double> w = RandomValues(N + 1, 0.0, 2.0, 50 + order);
      const double* weights = c.weighted ? w.data() : nullptr;
      std::vector<double> full(L);
      RealPack(X.data(), weights, L, full.data());
      fft.Inverse(full.data());
      std::vector<double> a(L, 7.0), b(L, -7.0);
      sse2.Inverse(X.data(), weights, a.data());
      avx2.Inverse(X.data(), weights, b.data());

      const std::vector<double> expected = GivenLags(full), got = GivenLags(a);
      double peak = 0.0, worst = 0.0;
      for (size_t n = 0; n < expected.size(); ++n) {
        peak = std::max(peak, std::fabs(expected[n]));
        worst = std::max(worst, std::fabs(got[n] - expected[n]));
      }
      EXPECT_LT(worst, 1e-13 * peak);
      EXPECT_EQ(got, GivenLags(b));
    }
  }
}

}  // namespace
