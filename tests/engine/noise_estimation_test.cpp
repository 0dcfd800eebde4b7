// The noise estimate of an active channel, observed in the engine's buffers.
#include <algorithm>
#include <vector>

#include "dsp/spectral_smoothing.h"
#include "gtest/gtest.h"
#include "tests/engine/engine_fixture.h"

namespace {

// A random spectrum X in channel c's analysis frame; returns its power |X(k)|^2.
std::vector<double> SetSpectrum(Engine& effect, int c, unsigned seed) {
  // The spectrum is packed into L reals: bin 0 in X[0], bin k as the pair X[2k-1], X[2k], and the
  // purely real bin N in X[L-1]. With L = 512, bin 1 is X[1] and X[2], bin 255 is X[509] and
  // X[510], and bin 256 is X[511], which makes 257 powers.
  const int L = effect.settings.fftLength, N = L / 2;
  BufferView& X = effect.channels[c].analysisFrame;
  Set(X, RandomValues(L, -3.0, 3.0, seed));
  std::vector<double> power(N + 1);
  power[0] = X[0] * X[0];
  for (int k = 1; k < N; ++k) power[k] = X[2 * k - 1] * X[2 * k - 1] + X[2 * k] * X[2 * k];
  power[N] = X[L - 1] * X[L - 1];
  return power;
}

TEST(NoiseEstimate, FirstActiveFrameAfterAReset) {
  std::unique_ptr<Engine> effect = StageEffect();
  const int K = effect->settings.binCount;
  effect->settings.psdSmoothing = kSmoothingNone;
  SetFrameCount(*effect, 1);
  const std::vector<double> P = SetSpectrum(*effect, 0, 1);
  effect->EstimateNoise(0);

  // r is the frame's power over 1e-18, so the correction starts at 0.7 + 0.3 * 0.7.
  EXPECT_DOUBLE_EQ(0.91, effect->smoothingCorrection);
  // The bracket starts from 0.96 * 0.91 = 0.8736, is scaled by initialSmoothing, and cannot fall
  // below 0.4.
  const double alpha = std::max(0.96 * effect->smoothingCorrection * effect->initialSmoothing, 0.4);
  const ChannelState& channel = effect->channels[0];
  for (int k = 0; k < K; ++k) {
    ASSERT_EQ(P[k], effect->periodogram[k]) << k;
    ASSERT_DOUBLE_EQ(alpha, effect->scratch1[k]) << k;
    // No alpha term for an earlier value appears, because the smoothed power before the first
    // frame counts as zero.
    ASSERT_NEAR((1.0 - alpha) * P[k], channel.smoothedPsd[k], 1e-14 * P[k]) << k;
    // The initial transient: the minimum of the newest entry alone, times B = 10.
    ASSERT_EQ(10.0 * channel.smoothedPsd[k] + 1e-18, channel.noisePsd[k]) << k;
  }

  // ... so the a-posteriori SNR is 0.1 in every bin, and the first-frame a-priori SNR alpha.
  effect->ComputeSnrs(0, true);
  for (int k = 0; k < K; ++k) {
    // The noise is 10 times the smoothed power, so 0.1 shows that the SNR is formed from
    // smoothedPsd. The raw periodogram would give 1 / (10 (1 - alpha)), at least 0.167 since alpha
    // is 0.4 or more.
    ASSERT_NEAR(0.1, channel.posterioriSnr[k], 1e-12) << k;
    ASSERT_DOUBLE_EQ(0.97, channel.prioriSnr[k]) << k;
  }
}

TEST(NoiseEstimate, FrequencySmoothingFollowsTheSelector) {
  struct Case {
    int selector;
    int fraction;  // 0: Bark, -1: unsmoothed
  };
  // Selector and fraction use zero differently: selector 0 or below leaves the power unsmoothed,
  // while fraction 0 stands for Bark. Selectors 3 and 96 are passed on as fractions, and 100,
  // beyond them, selects Bark.
  const Case cases[] = {{0, -1}, {-5, -1}, {3, 3}, {96, 96}, {100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    std::unique_ptr<Engine> effect = StageEffect();
    effect->settings.psdSmoothing = c.selector;
    const std::vector<double> P = SetSpectrum(*effect, 0, 2);
    std::vector<double> expected = P;
    if (c.fraction >= 0) {
      PreparedSmooth(P, expected, effect->settings.fftLength, 16000,
                     c.fraction == 0 ? kSmoothingBark : c.fraction);
    }
    SetFrameCount(*effect, 1);
    effect->EstimateNoise(0);
    // Exact equality holds only if the engine smooths with the same arithmetic as PreparedSmooth,
    // so even a reordered sum could fail here.
    EXPECT_EQ(expected, Values(effect->periodogram));
  }
}

// The Bark runs follow the sample rate, whether it was reported or set without a report.
TEST(NoiseEstimate, BarkSmoothingFollowsTheSampleRate) {
  for (const bool reported : {true, false}) {
    SCOPED_TRACE(reported);
    std::unique_ptr<Engine> effect = StageEffect();
    const int K = effect->settings.binCount;
    if (reported) {
      effect->SetSampleRate(44100);
    } else {
      // Written straight into the settings with no call to announce it, so EstimateNoise itself
      // has to notice that the rate is no longer the 16000 of the staged effect.
      effect->settings.sampleRate = 22050;
    }
    const std::vector<double> P = SetSpectrum(*effect, 0, 4);
    std::vector<double> expected(K);
    PreparedSmooth(P, expected, effect->settings.fftLength, effect->settings.sampleRate);
    SetFrameCount(*effect, 1);
    effect->EstimateNoise(0);
    EXPECT_EQ(expected, Values(effect->periodogram));
  }
}

TEST(NoiseEstimate, SmoothingParameterFollowsTheRatioToTheNoise) {
  // P-bar(prev) = lambda(prev) (1 + d): alpha = max(0.96 ac / (1 + d^2), 0.4). A stationary
  // noise (d = 0) gives 0.96 ac.
  for (double d : {0.0, 0.5, 1.0, 3.0}) {
    SCOPED_TRACE(d);
    std::unique_ptr<Engine> effect = StageEffect();
    const int K = effect->settings.binCount;
    effect->settings.psdSmoothing = kSmoothingNone;
    SetFrameCount(*effect, 5);
    ChannelState& channel = effect->channels[0];
    Set(channel.noisePsd, RandomValues(K, 1.0, 2.0, 3));
    // One d for the whole spectrum gives every bin the same ratio, so a single alpha is expected
    // throughout. Only d = 3 reaches the floor: 0.96 ac / 10 is below 0.1, while d = 1 still gives
    // at least 0.48 * 0.875 = 0.42.
    for (int k = 0; k < K; ++k) channel.smoothedPsd[k] = channel.noisePsd[k] * (1.0 + d);
    // Copied now because EstimateNoise overwrites smoothedPsd in place.
    const std::vector<double> previous = Values(channel.smoothedPsd);
    const std::vector<double> P = SetSpectrum(*effect, 0, 4);
    effect->smoothingCorrection = 0.95;
    double sumP = 0.0, sumPrevious = 0.0;
    for (int k = 0; k < K; ++k) sumP += P[k], sumPrevious += previous[k];
    const double r = sumP / (sumPrevious + 1e-18);
    // The new term lies between 0.7 and 1, so ac moves slowly. For r = 2 the fraction is 0.5, the
    // floor makes it 0.7, and ac becomes 0.665 + 0.21 = 0.875.
    const double ac = 0.7 * 0.95 + 0.3 * std::max(1.0 / (1.0 + (r - 1.0) * (r - 1.0)), 0.7);

    effect->EstimateNoise(0);
    EXPECT_DOUBLE_EQ(ac, effect->smoothingCorrection);
    const double alpha = std::max(0.96 * ac / (1.0 + d * d), 0.4);
    for (int k = 0; k < K; ++k) {
      ASSERT_NEAR(alpha, effect->scratch1[k], 1e-15) << k;
      ASSERT_NEAR(alpha * previous[k] + (1.0 - alpha) * P[k], channel.smoothedPsd[k],
                  1e-14 * P[k] + 1e-14 * previous[k])
          << k;
    }
  }
}

// The correction belongs to the effect, not to a channel: channel 1 starts from the value channel
// 0 left behind, so the order of the calls changes the result.
TEST(NoiseEstimate, CorrectionIsUpdatedOncePerActiveChannelInOrder) {
  std::unique_ptr<Engine> effect = StageEffect();
  const int K = effect->settings.binCount;
  effect->settings.psdSmoothing = kSmoothingNone;
  SetFrameCount(*effect, 3);
  double ac = 0.8;
  effect->smoothingCorrection = ac;
  for (int c = 0; c < 2; ++c) {
    ChannelState& channel = effect->channels[c];
    // The upper bound grows with c, so the two channels have different power ratios and move the
    // correction by different amounts.
    Set(channel.smoothedPsd, RandomValues(K, 1.0, 2.0 + c, 10 + c));
    Set(channel.noisePsd, RandomValues(K, 1.0, 2.0, 20 + c));
    const std::vector<double> P = SetSpectrum(*effect, c, 30 + c);
    double sumP = 0.0, sumPrevious = 0.0;
    for (int k = 0; k < K; ++k) sumP += P[k], sumPrevious += channel.smoothedPsd[k];
    const double r = sumP / (sumPrevious + 1e-18);
    ac = 0.7 * ac + 0.3 * std::max(1.0 / (1.0 + (r - 1.0) * (r - 1.0)), 0.7);
    effect->EstimateNoise(c);
    EXPECT_DOUBLE_EQ(ac, effect->smoothingCorrection) << c;
  }
}

TEST(NoiseEstimate, MinimumSearchWindow) {
  // lambda = B times the minimum over the Deff newest history entries: one during the initial
  // transient (frameCounter < transientFrames), then min(frameCounter, D).
  struct Case {
    int64_t frameCounter;
    int transientFrames, D, window;
  };
  const Case cases[] = {
      {5, 10, 8, 1}, {9, 10, 8, 1},   {10, 10, 8, 8},  // at the transient's end: the full window
      {3, 0, 8, 3},  {20, 0, 8, 8},   {20, 0, 1, 1},   // D = 1: lambda = B P-bar
      {2, 0, 71, 2}, {70, 0, 71, 70}, {500, 0, 71, 71},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frameCounter << " " << c.transientFrames << " " << c.D);
    std::unique_ptr<Engine> effect = StageEffect();
    const int K = effect->settings.binCount;
    effect->settings.historyLength = c.D;
    // The history's size follows historyLength at allocation, so a new D takes effect only after
    // this release and reallocation.
    effect->ReleaseHistory();
    ASSERT_TRUE(effect->AllocateHistory());
    effect->settings.psdSmoothing = kSmoothingNone;
    effect->settings.biasFactor = 4.0;
    ChannelState& channel = effect->channels[0];
    // Twice D rows fill the history and wrap it once, so entries older than the window hold real
    // values and a search that is too long can pick up a wrong minimum.
    for (int frame = 0; frame < 2 * c.D; ++frame) {
      const std::vector<double> row = RandomValues(K, 1.0, 2.0, 100 + frame);
      channel.psdHistory.Push(row.data());
    }
    SetFrameCount(*effect, c.frameCounter);
    effect->settings.transientFrames = c.transientFrames;
    SetSpectrum(*effect, 0, 5);
    effect->EstimateNoise(0);
    for (int k = 0; k < K; ++k) {
      // Age 0 is the row EstimateNoise has just pushed, this frame's smoothed power. With
      // frameCounter 3 and D = 8 the window is 3, so ages 0, 1 and 2 are searched.
      double minimum = channel.psdHistory.At(0, k);
      for (int age = 1; age < c.window; ++age) {
        minimum = std::min(minimum, channel.psdHistory.At(age, k));
      }
      ASSERT_EQ(4.0 * minimum + 1e-18, channel.noisePsd[k]) << k;
    }
    if (c.D == 1) {
      EXPECT_EQ(4.0 * channel.smoothedPsd[7] + 1e-18, channel.noisePsd[7]);
    }
  }
}

TEST(NoiseEstimate, HistorySurvivesTheReset) {
  // A small value pushed before ResetState is still found by the minimum afterwards.
  std::unique_ptr<Engine> effect = StageEffect();
  const int K = effect->settings.binCount;
  const std::vector<double> small(K, 1e-6);
  effect->channels[0].psdHistory.Push(small.data());
  effect->Reset();
  // Without this the frame would fall in the initial transient, where only the newest entry is
  // searched and the small row would be missed.
  effect->settings.transientFrames = 0;
  // Two is the smallest count that works: the window min(2, D) covers this frame's entry and, at
  // age 1, the row pushed before the reset.
  SetFrameCount(*effect, 2);
  SetSpectrum(*effect, 0, 6);
  effect->EstimateNoise(0);
  EXPECT_EQ(10.0 * 1e-6 + 1e-18, effect->channels[0].noisePsd[3]);
}

TEST(NoiseEstimate, AdaptiveBiasIsSharedAndSmoothed) {
  std::unique_ptr<Engine> effect = StageEffect();
  const int K = effect->settings.binCount;
  effect->settings.fixedBias = 0;
  effect->settings.historyLength = 1;  // Pmin = P-bar
  effect->ReleaseHistory();
  ASSERT_TRUE(effect->AllocateHistory());
  SetFrameCount(*effect, 4);
  ChannelState& channel = effect->channels[0];
  Set(channel.noisePsd, RandomValues(K, 1.0, 3.0, 7));
  // Summed before the call, since the bias compares the previous noise estimate with the new
  // minimum and EstimateNoise replaces noisePsd.
  double sumLambda = 0.0;
  for (double v : channel.noisePsd) sumLambda += v;
  SetSpectrum(*effect, 0, 8);
  effect->adaptiveBias = 2.0;
  effect->EstimateNoise(0);
  double sumMinimum = 0.0;
  for (double v : channel.smoothedPsd) sumMinimum += v;
  // One ratio over all bins, with weight 0.3: a ratio of 1 would take the bias from 2.0 to 1.7.
  // The 1e-18 keeps the division defined when the minima sum to zero.
  const double bias = 0.7 * 2.0 + 0.3 * sumLambda / (sumMinimum + 1e-18);
  EXPECT_NEAR(bias, effect->adaptiveBias, 1e-14 * bias);
  for (int k = 0; k < K; ++k) {
    // The bias updated in this call, not the earlier 2.0, already scales this frame's estimate.
    ASSERT_NEAR(bias * channel.smoothedPsd[k] + 1e-18, channel.noisePsd[k],
                1e-14 * channel.noisePsd[k])
        << k;
  }
}

}  // namespace
