#include "dsp/shelving_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

struct Design {
  int S;
  SectionTaps taps[kMaxShelfSections];
};

enum class Kind { kLow, kHigh };

Design Shelf(Kind kind, double F, double gainDb, int M, int fs) {
  Design d{};
  d.S = kind == Kind::kLow ? DesignLowShelf(F, gainDb, M, fs, d.taps)
                           : DesignHighShelf(F, gainDb, M, fs, d.taps);
  return d;
}

// Gain in dB of the cascade at frequency f, from the taps as the section states hold them.
double GainDb(const Design& d, double f, int fs) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs);  // z^-1
  std::complex<double> h = 1.0;
  for (int i = 0; i < d.S; ++i) {
    IirSection section;
    section.SetTaps(d.taps[i]);
    h *= (section.b0() + section.b1() * z1 + section.b2() * z1 * z1) /
         (1.0 + section.a1() * z1 + section.a2() * z1 * z1);
  }
  return 20.0 * std::log10(std::abs(h));
}

void ExpectTaps(const SectionTaps& got, const SectionTaps& expected) {
  const double g[] = {got.b0, got.b1, got.b2, got.a0, got.a1, got.a2};
  const double e[] = {expected.b0, expected.b1, expected.b2, expected.a0, expected.a1, expected.a2};
  for (int j = 0; j < 6; ++j) EXPECT_NEAR(g[j], e[j], 1e-14) << "tap " << j;
}

// F = 1000 Hz, +12 dB, order 4, fs = 16000: section 0's taps before normalisation and the gain of
// the cascade at 0 Hz, at the corner and at fs/2.
TEST(ShelvingDesign, WorkedExampleOrder4) {
  struct Case {
    Kind kind;
    SectionTaps section0;
    double gainAt0, gainAtCorner, gainAtHalfRate;
  };
  const Case cases[] = {
      {Kind::kLow,
       {1.293990844415896, -1.8421103841363806, 0.8638987714477232, 1.1918070648740064,
        -1.92086774020684, 0.8873251949191535},
       12.0,
       9.255,
       0.0},
      {Kind::kHigh,
       {0.32948648938435765, -0.5728101506670151, 0.2665009635654585, 0.1745361037177804,
        -0.2813045676720518, 0.12994576623707244},
       0.0,
       9.255,
       12.0},
  };
  for (const Case& c : cases) {
    const Design d = Shelf(c.kind, 1000.0, 12.0, 4, 16000);
    ASSERT_EQ(d.S, 2);
    ExpectTaps(d.taps[0], c.section0);
    EXPECT_NEAR(GainDb(d, 0.0, 16000), c.gainAt0, 5e-4);
    EXPECT_NEAR(GainDb(d, 1000.0, 16000), c.gainAtCorner, 5e-4);
    EXPECT_NEAR(GainDb(d, 8000.0, 16000), c.gainAtHalfRate, 5e-4);
  }
}

// Every order, odd ones included, both shelves, boost and cut: the set gain on the shelf, 0 dB
// at the other end and 10 log10((1 + G^2) / 2) at the corner (9.255 dB for +12, -2.745 for -12).
TEST(ShelvingDesign, EveryOrderReachesTheSetGain) {
  const int fs = 48000;
  const double F = 2500.0;
  for (Kind kind : {Kind::kLow, Kind::kHigh}) {
    for (double gainDb : {12.0, -12.0, 30.0}) {
      const double G = std::pow(10.0, gainDb / 20.0);
      const double atCorner = 10.0 * std::log10((1.0 + G * G) / 2.0);
      for (int M = 1; M <= kMaxShelfOrder; ++M) {
        SCOPED_TRACE(testing::Message() << (kind == Kind::kLow ? "low" : "high") << " " << gainDb
                                        << " dB, order " << M);
        const Design d = Shelf(kind, F, gainDb, M, fs);
        ASSERT_EQ(d.S, (M + 1) / 2);
        const double shelf = kind == Kind::kLow ? 0.0 : fs / 2.0;
        const double other = kind == Kind::kLow ? fs / 2.0 : 0.0;
        EXPECT_NEAR(GainDb(d, shelf, fs), gainDb, 1e-6);
        EXPECT_NEAR(GainDb(d, other, fs), 0.0, 1e-6);
        EXPECT_NEAR(GainDb(d, F, fs), atCorner, 1e-6);
      }
    }
  }
  EXPECT_NEAR(10.0 * std::log10((1.0 + std::pow(10.0, -1.2)) / 2.0), -2.745, 5e-4);
}

TEST(ShelvingDesign, ZeroGainAndZeroRate) {
  for (Kind kind : {Kind::kLow, Kind::kHigh}) {
    for (int M : {1, 4, 9}) {
      const Design identity = Shelf(kind, 1000.0, 0.0, M, 16000);
      ASSERT_EQ(identity.S, (M + 1) / 2);
      for (int i = 0; i < identity.S; ++i) ExpectTaps(identity.taps[i], kIdentityTaps);
      // Without a sample rate the filter outputs silence.
      for (int fs : {0, -8000}) {
        const Design silent = Shelf(kind, 1000.0, 6.0, M, fs);
        ASSERT_EQ(silent.S, (M + 1) / 2);
        for (int i = 0; i < silent.S; ++i) ExpectTaps(silent.taps[i], {0, 0, 0, 1, 0, 0});
      }
    }
  }
}

// At 8000, 11025 and 12000 Hz the high shelf's default corner is fs/2 itself; a corner set at
// another rate may lie above fs/2. The design holds the corner below fs/2: finite taps, a0 > 0,
// and still the set gain on the shelf (within 0.05 dB: so close to fs/2 the high shelf's mapped
// taps lose some digits to cancellation, as with a corner set there by the control).
TEST(ShelvingDesign, CornerAtOrAboveHalfTheRate) {
  for (int fs : {8000, 11025, 12000}) {
    for (double F : {fs / 2.0, 6000.0, 20000.0}) {
      for (Kind kind : {Kind::kLow, Kind::kHigh}) {
        for (int M : {1, 2, 5}) {
          SCOPED_TRACE(testing::Message() << fs << " Hz, F " << F << ", order " << M
                                          << (kind == Kind::kLow ? " low" : " high"));
          const Design d = Shelf(kind, F, -9.0, M, fs);
          for (int i = 0; i < d.S; ++i) {
            const SectionTaps& t = d.taps[i];
            for (double tap : {t.b0, t.b1, t.b2, t.a0, t.a1, t.a2}) ASSERT_TRUE(std::isfinite(tap));
            ASSERT_GT(t.a0, 1e-6);
          }
          const double shelf = kind == Kind::kLow ? 0.0 : fs / 2.0;
          EXPECT_NEAR(GainDb(d, shelf, fs), -9.0, 0.05);
          EXPECT_NEAR(GainDb(d, fs / 2.0 - shelf, fs), 0.0, 0.05);
        }
      }
    }
  }
}

}  // namespace
