#include "dsp/kaiser_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

std::vector<double> Window(int M, double beta) {
  std::vector<double> w(M, 1.0);
  ApplyKaiserWindow(w.data(), M, beta);
  return w;
}

TEST(KaiserWindow, WorkedValuesForBeta5Length8) {
  const std::vector<double> expected = {0.036711, 0.230544, 0.552852, 0.868017,
                                        1.0,      0.868017, 0.552852, 0.230544};
  const std::vector<double> w = Window(8, 5.0);
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(w[i], expected[i], 5e-7) << i;
}

TEST(KaiserWindow, BesselI0) {
  EXPECT_EQ(BesselI0(0.0), 1.0);
  EXPECT_NEAR(BesselI0(1.0), 1.2660658777520082, 1e-9);
  EXPECT_NEAR(BesselI0(64.0) / 3.115e26, 1.0, 1e-3);
  EXPECT_EQ(BesselI0(-5.0), BesselI0(5.0));
}

TEST(KaiserWindow, DefaultParameterOnALongBuffer) {
  const std::vector<double> w = Window(1024, 64.0);
  EXPECT_NEAR(w[0] / 3.21e-27, 1.0, 2e-3);
  EXPECT_EQ(w[512], 1.0);
  EXPECT_EQ(w[1], w[1023]);
  EXPECT_EQ(w[500], w[524]);
}

// Every sample is I0 of its own argument over I0(beta), to the bit, whether or not the sample
// mirrored to it shares that argument (lengths a power of two and not, odd and even), on the
// vector path (four samples at once) as on the scalar one.
TEST(KaiserWindow, EachSampleIsItsOwnRatio) {
  for (const int M : {1, 2, 7, 8, 1000, 1024}) {
    for (const double beta : {0.5, 2.0, 5.0, -5.0, 64.0, 700.0}) {
      const std::vector<double> w = Window(M, beta);
      for (int i = 0; i < M; ++i) {
        const double t = 2.0 * i / M - 1.0;
        const double expected = 1.0 * BesselI0(beta * std::sqrt(1.0 - t * t)) / BesselI0(beta);
        ASSERT_EQ(w[i], expected) << "M " << M << ", beta " << beta << ", sample " << i;
      }
    }
  }
}

TEST(KaiserWindow, MultipliesInPlaceAndLeavesEmptyOrRectangularAlone) {
  std::vector<double> values = {2.0, -3.0, 4.0, 5.0};
  ApplyKaiserWindow(values.data(), 4, 0.0);  // beta 0: rectangular
  EXPECT_EQ(values, (std::vector<double>{2.0, -3.0, 4.0, 5.0}));
  ApplyKaiserWindow(values.data(), 0, 5.0);
  ApplyKaiserWindow(values.data(), -3, 5.0);
  EXPECT_EQ(values, (std::vector<double>{2.0, -3.0, 4.0, 5.0}));
  const std::vector<double> original = values, w = Window(4, 3.0);
  ApplyKaiserWindow(values.data(), 4, 3.0);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(values[i], w[i] * original[i]);
}

// I0 overflows a double near 714: above it the window is formed from scaled values. Reference:
// the same series summed in long double, whose range holds I0 of these parameters; the window's
// own series stops at 1e-9 relative, hence the tolerance.
long double LongI0(long double x) {
  long double sum = 1.0L, term = 1.0L;
  for (int k = 1; term > 1e-21L * sum; ++k) {
    const long double ratio = x / (2.0L * k);
    term *= ratio * ratio;
    sum += term;
  }
  return sum;
}

TEST(KaiserWindow, StaysFiniteBeyondTheOverflowOfI0) {
  EXPECT_TRUE(std::isinf(BesselI0(720.0)));
  const int M = 64;
  for (double beta : {715.0, 720.0, 2000.0, 11000.0}) {
    SCOPED_TRACE(beta);
    const std::vector<double> w = Window(M, beta);
    const long double d = LongI0(beta);
    for (int i = 0; i < M; ++i) {
      const double t = 2.0 * i / M - 1.0;
      const double expected = static_cast<double>(LongI0(beta * std::sqrt(1.0 - t * t)) / d);
      ASSERT_TRUE(std::isfinite(w[i])) << i;
      if (expected > 1e-290) {
        EXPECT_NEAR(w[i] / expected, 1.0, 1e-8) << i;
      } else {
        EXPECT_LE(w[i], 1e-280) << i;
      }
    }
    EXPECT_EQ(w[M / 2], 1.0);
  }
  for (double beta :
       {1e30, std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity()}) {
    const std::vector<double> w = Window(M, beta);
    for (int i = 0; i < M; ++i) {
      EXPECT_TRUE(w[i] >= 0.0 && w[i] <= 1.0) << beta << " " << i;
    }
    EXPECT_EQ(w[M / 2], 1.0);
  }
}

}  // namespace
