/*
 * Checks the path from decibel gains per third-octave band to one linear weight per spectrum bin.
 * Most tests go through Weights, which fills the band tables, builds the weights and returns them;
 * one calls the shape functions for the first, middle and last bands directly. Bin i of K lies at
 * i * fs / (2 * K) Hz, and the expected values follow from that.
 */
#include "dsp/band_weights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Tables {
  Tables() { FillThirdOctaveTables(centres, nominal); }
  double centres[kBandCount];
  int32_t nominal[kBandCount];
};

std::vector<double> Weights(const std::vector<double>& gains, int K, int fs) {
  const Tables tables;
  // Weights are positive, so a bin left unwritten shows up as -1.
  std::vector<double> weights(K, -1.0);
  BuildBandWeights(gains.data(), tables.centres, K, fs, weights.data());
  return weights;
}

TEST(BandWeights, Tables) {
  const Tables t;
  EXPECT_EQ(t.centres[0], 24.803);
  EXPECT_EQ(t.centres[16], 1000.0);
  EXPECT_EQ(t.centres[29], 20158.0);
  // Labels 1200, 3000, 6000, 12000 rather than 1250, 3150, 6300, 12500.
  EXPECT_EQ(t.nominal[17], 1200);
  EXPECT_EQ(t.nominal[21], 3000);
  EXPECT_EQ(t.nominal[24], 6000);
  EXPECT_EQ(t.nominal[27], 12000);
  EXPECT_EQ(t.nominal[0], 25);
  EXPECT_EQ(t.nominal[29], 20000);
}

TEST(BandWeights, FlatGains) {
  for (const int fs : {16000, 48000, 192000}) {
    for (const int K : {257, 1025, 16385}) {
      SCOPED_TRACE(testing::Message() << fs << " Hz, K " << K);
      for (double w : Weights(std::vector<double>(kBandCount, 0.0), K, fs)) ASSERT_EQ(w, 1.0);
      // +6 dB everywhere: the unit shapes sum to 1 within the rounding of the table, and at
      // 192 kHz with 16385 bins i * fs passes 32 bits from bin 11185 on.
      for (double w : Weights(std::vector<double>(kBandCount, 6.0), K, fs)) {
        ASSERT_NEAR(20.0 * std::log10(w), 6.0, 0.0015);
      }
    }
  }
}

TEST(BandWeights, SixDecibelsOnTheThousandHertzBand) {
  std::vector<double> gains(kBandCount, 0.0);
  gains[16] = 6.0;
  // Bins lie 16000 / 514, about 31.13 Hz, apart. Bin 32 at 996 Hz is nearest the centre and almost
  // reaches 10^(6/20) = 1.9953; bins 25 and 41, at 778 and 1276 Hz, are already outside the band.
  const std::vector<double> w = Weights(gains, 257, 16000);
  for (int i = 0; i <= 25; ++i) EXPECT_EQ(w[i], 1.0) << i;
  EXPECT_NEAR(w[26], 1.0122, 1e-4);
  EXPECT_NEAR(w[30], 1.7362, 1e-4);
  EXPECT_NEAR(w[32], 1.9943, 1e-4);
  EXPECT_NEAR(w[33], 1.9503, 1e-4);
  EXPECT_NEAR(w[40], 1.0044, 1e-4);
  for (int i = 41; i < 257; ++i) EXPECT_EQ(w[i], 1.0) << i;
}

TEST(BandWeights, EndBandsHoldTheirGainsBeyondTheirCentres) {
  std::vector<double> gains(kBandCount, 0.0);
  gains[0] = -12.0;
  gains[29] = 9.0;
  const int K = 1025, fs = 48000;
  const std::vector<double> w = Weights(gains, K, fs);
  // Bin 0 is at 0 Hz, below the first centre of 24.803 Hz, so it takes the full -12 dB.
  EXPECT_DOUBLE_EQ(w[0], std::pow(10.0, -12.0 / 20.0));
  for (int i = 1; i < K; ++i) {
    if (double(i) * fs / (2 * K) > 20158.0) {
      ASSERT_DOUBLE_EQ(w[i], std::pow(10.0, 9.0 / 20.0)) << i;
    }
  }
}

TEST(BandWeights, BandAboveHalfTheRateContributesNothing) {
  std::vector<double> shape(257, -1.0);
  // Half the rate is 8000 Hz, far below this band's centre. The shape must overwrite the -1 filler
  // with zeros.
  MiddleBandShape(shape.data(), 257, 16000, 16000.0, BAND_RATIO, 6.0);
  for (double v : shape) ASSERT_EQ(v, 0.0);
  LastBandShape(shape.data(), 257, 16000, 20158.0, BAND_RATIO, 6.0);
  for (double v : shape) ASSERT_EQ(v, 0.0);
  FirstBandShape(shape.data(), 257, 16000, 24.803, BAND_RATIO, 6.0);
  EXPECT_EQ(shape[0], 6.0);  // bin 0 lies far below every band
}

// The bins have no frequency without a sample rate: the curve is flat.
TEST(BandWeights, NoSampleRateGivesUnitWeights) {
  std::vector<double> gains(kBandCount, 6.0);
  for (int fs : {0, -44100}) {
    // The gains are 6 dB, so a weight of 1 shows that they were left out.
    for (double w : Weights(gains, 513, fs)) ASSERT_EQ(w, 1.0) << fs;
  }
}

}  // namespace
