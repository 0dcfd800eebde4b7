#include "dsp/iir_section.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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

// The transposed direct form II step by step, as the section computes it.
std::vector<double> TransposedForm(IirSection& section, std::vector<double> x, double& d0,
                                   double& d1) {
  for (double& v : x) {
    const double y = section.b0() * v + d0;
    d0 = d1 + section.b1() * v - section.a1() * y;
    d1 = section.b2() * v - section.a2() * y;
    v = y;
  }
  return x;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// A section changed to the identity drains its delay line, and from then on passes blocks
// without running the recursion: the result must be the recursion's, bit for bit, including
// blocks that hold -0, infinities or NaN (which the recursion does not pass unchanged).
TEST(IirSection, IdentityGivesTheRecursionsBitsAfterAChangeOfTaps) {
  IirSection section;
  section.SetTaps(kResonator);
  std::vector<double> warm = Noise(40);
  section.Filter(warm.data(), 40);
  section.SetTaps(kIdentityTaps);
  double d0 = section.d0(), d1 = section.d1();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<std::vector<double>> blocks = {
      Noise(7),         Noise(16), {0.0, 0.0, 1.5, 0.0}, {-0.0, 2.0, -0.0, -0.0, 0.0}, Noise(9),
      {1.0, inf, -3.0}, Noise(5)};
  blocks.push_back({std::nan(""), 1.0});
  EXPECT_FALSE(section.IdentityAtRest());  // the delay line still holds the resonator's state
  for (size_t b = 0; b < blocks.size(); ++b) {
    const bool atRest = d0 == 0.0 && d1 == 0.0;
    EXPECT_EQ(atRest, section.IdentityAtRest()) << "block " << b;
    const bool clean = std::all_of(blocks[b].begin(), blocks[b].end(), [](double v) {
      return std::isfinite(v) && !(v == 0.0 && std::signbit(v));
    });
    EXPECT_EQ(clean, IirSection::PassesIdentityUnchanged(blocks[b].data(),
                                                         static_cast<int>(blocks[b].size())))
        << "block " << b;
    const std::vector<double> expected = TransposedForm(section, blocks[b], d0, d1);
    std::vector<double> y = blocks[b];
    section.Filter(y.data(), static_cast<int>(y.size()));
    EXPECT_TRUE(SameBits(expected, y)) << "block " << b;
    EXPECT_TRUE(SameBits({d0, d1}, {section.d0(), section.d1()})) << "block " << b;
    if (!(d0 == d0)) break;  // NaN in the delay line: the section stays NaN
  }
}

}  // namespace
