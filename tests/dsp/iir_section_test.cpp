#include "dsp/iir_section.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The difference equation y(n) = (b0 x(n) + b1 x(n-1) + b2 x(n-2) - a1 y(n-1) - a2 y(n-2)) / a0.
std::vector<double> DifferenceEquation(const SectionTaps& t, const std::vector<double>& x) {
  std::vector<double> y(x.size());
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (size_t n = 0; n < x.size(); ++n) {
    y[n] = (t.b0 * x[n] + t.b1 * x1 + t.b2 * x2 - t.a1 * y1 - t.a2 * y2) / t.a0;
    x2 = x1, x1 = x[n], y2 = y1, y1 = y[n];
  }
  return y;
}

std::vector<double> Noise(int count) {
  std::mt19937 random(5);
  std::normal_distribution<double> normal;
  std::vector<double> x(count);
  for (double& v : x) v = normal(random);
  return x;
}

constexpr SectionTaps kResonator{0.3, -0.2, 0.1, 2.0, -1.6, 0.9};  // a0 = 2: normalised on load

TEST(IirSection, NewSectionIsTheIdentity) {
  IirSection section;
  std::vector<double> x = Noise(16), y = x;
  section.Filter(y.data(), 16);
  EXPECT_EQ(x, y);
}

TEST(IirSection, MatchesDifferenceEquationAcrossBlocks) {
  const std::vector<double> x = Noise(300);
  const std::vector<double> expected = DifferenceEquation(kResonator, x);
  IirSection section;
  section.SetTaps(kResonator);
  EXPECT_DOUBLE_EQ(section.b0(), 0.15);
  EXPECT_DOUBLE_EQ(section.a1(), -0.8);
  EXPECT_DOUBLE_EQ(section.a2(), 0.45);
  std::vector<double> y = x;
  // Uneven blocks: the delay line carries over.
  int done = 0;
  for (int block : {1, 7, 64, 0, 128, 100}) {
    section.Filter(y.data() + done, block);
    done += block;
  }
  for (size_t n = 0; n < x.size(); ++n) EXPECT_NEAR(y[n], expected[n], 1e-12) << n;
}

TEST(IirSection, SetTapsKeepsTheDelayLineAndClearDelayEmptiesIt) {
  const std::vector<double> x = Noise(64);
  IirSection whole, split;
  whole.SetTaps(kResonator);
  split.SetTaps(kResonator);
  std::vector<double> a = x, b = x;
  whole.Filter(a.data(), 64);
  split.Filter(b.data(), 32);
  // The same normalised taps given with another a0: nothing changes, not even the delay line.
  split.SetTaps(SectionTaps{0.6, -0.4, 0.2, 4.0, -3.2, 1.8});
  split.Filter(b.data() + 32, 32);
  EXPECT_EQ(a, b);

  split.ClearDelay();
  EXPECT_EQ(split.d0(), 0.0);
  EXPECT_EQ(split.d1(), 0.0);
  IirSection fresh;
  fresh.SetTaps(kResonator);
  std::vector<double> c = x, d = x;
  split.Filter(c.data(), 64);
  fresh.Filter(d.data(), 64);
  EXPECT_EQ(c, d);
}

}  // namespace
