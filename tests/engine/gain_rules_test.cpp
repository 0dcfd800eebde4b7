// SNRs, the common amplitude factor, the channel gain and the enhanced power, observed in the
// engine's buffers.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/channel_gain_limit.h"
#include "gtest/gtest.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Channel c's smoothed power, noise and enhanced power.
void SetChannel(Engine& effect, int c, unsigned seed) {
  const int K = effect.settings.binCount;
  Set(effect.channels[c].smoothedPsd, RandomValues(K, 0.0, 4.0, seed));
  Set(effect.channels[c].noisePsd, RandomValues(K, 0.5, 1.5, seed + 1));
  Set(effect.channels[c].cleanPower, RandomValues(K, 0.0, 3.0, seed + 2));
}

TEST(Snrs, FirstFrameAndDecisionDirectedRule) {
  struct Case {
    int64_t frameCounter;
    bool cleanPower;  // false: S still 0 from the reset
  };
  for (const Case& c : {Case{1, true}, Case{2, true}, Case{9, false}}) {
    SCOPED_TRACE(c.frameCounter);
    std::unique_ptr<Engine> effect = StageEffect();
    const int K = effect->settings.binCount;
    SetFrameCount(*effect, c.frameCounter);
    std::vector<double> xiSum(K, 0.0), rootSum(K, 0.0);
    // The sums of an earlier frame, which the first channel starts afresh.
    Set(effect->prioriSnrSum, RandomValues(K, 1.0, 2.0, 3));
    Set(effect->rootSnrSum, RandomValues(K, 1.0, 2.0, 4));
    for (int ch = 0; ch < 2; ++ch) {
      SetChannel(*effect, ch, 10 * ch + 1);
      ChannelState& channel = effect->channels[ch];
      // Some bins far below the noise, where gamma's floor (1e-18) changes gamma.
      for (int k = 3; k < K; k += 50) channel.smoothedPsd[k] = 1e-10;
      if (!c.cleanPower)
        std::fill(effect->channels[ch].cleanPower.begin(), effect->channels[ch].cleanPower.end(),
                  0.0);
      effect->ComputeSnrs(ch, ch == 0);
      for (int k = 0; k < K; ++k) {
        // Both quotients by lambda as products with its reciprocal.
        const double inverse = 1.0 / channel.noisePsd[k];
        const double gamma = channel.smoothedPsd[k] * inverse;
        const double v = (1.0 - 0.97) * std::max(gamma - 1.0, 0.0);
        const double xi =
            c.frameCounter == 1 ? 0.97 + v : 0.97 * channel.cleanPower[k] * inverse + v;
        ASSERT_DOUBLE_EQ(gamma, channel.posterioriSnr[k]) << k;
        ASSERT_DOUBLE_EQ(xi, channel.prioriSnr[k]) << k;
        if (!c.cleanPower && gamma <= 1.0) {
          ASSERT_EQ(0.0, channel.prioriSnr[k]);
        }
        ASSERT_DOUBLE_EQ(std::sqrt(xi / (gamma + 1e-18)), channel.gainRoot[k]) << k;
        xiSum[k] += xi;
        rootSum[k] += std::sqrt(xi * gamma);
      }
    }
    for (int k = 0; k < K; ++k) {
      ASSERT_DOUBLE_EQ(xiSum[k], effect->prioriSnrSum[k]) << k;
      ASSERT_DOUBLE_EQ(rootSum[k], effect->rootSnrSum[k]) << k;
    }
  }
}

// Through Process: in a frame whose only active channel is not the first, the sums hold that
// channel's terms alone, whatever the frames before them held.
TEST(Snrs, TheFramesFirstActiveChannelStartsTheSums) {
  std::unique_ptr<Engine> effect = StageEffect();
  const int N = effect->settings.internalFrameSize, K = effect->settings.binCount;
  Frame frame(2, N);
  // Channel 0 falls silent once a whole frame (two blocks) holds only zeros.
  for (int block = 0; block < 5; ++block) {
    const bool bothActive = block < 3;
    for (int c = 0; c < 2; ++c) {
      const std::vector<double> noise = RandomValues(N, -0.3, 0.3, 10 * block + c);
      for (int i = 0; i < N; ++i) {
        frame.in[c][i] = c == 1 || bothActive ? noise[i] * effect->settings.sampleScale : 0.0;
      }
    }
    frame.RunThrough(*effect);
  }
  ASSERT_EQ(ACTIVITY_SILENT, effect->channels[0].activity);
  const ChannelState& channel = effect->channels[1];
  for (int k = 0; k < K; ++k) {
    const double xi = channel.prioriSnr[k], gamma = channel.posterioriSnr[k];
    ASSERT_EQ(channel.prioriSnr[k], effect->prioriSnrSum[k]) << k;
    ASSERT_EQ(gamma + 1e-18 == gamma ? channel.gainRoot[k] * gamma : std::sqrt(xi * gamma),
              effect->rootSnrSum[k])
        << k;
  }
}

TEST(Gain, RayleighWithOneOfTwoChannelsActive) {
  // C = 2: A = Sr / (1 + Sxi), and a single active channel's gain is xi / (1 + xi).
  std::unique_ptr<Engine> effect = StageEffect();
  const int K = effect->settings.binCount;
  effect->settings.speechModel = MODEL_MAP_RAYLEIGH;
  SetFrameCount(*effect, 4);
  SetChannel(*effect, 1, 5);
  effect->ComputeSnrs(1, true);
  effect->ComputeCommonAmplitude();
  effect->ComputeChannelGain(1, effect->irBuffer.data());
  const ChannelState& channel = effect->channels[1];
  for (int k = 0; k < K; ++k) {
    const double Sr = effect->rootSnrSum[k], Sxi = effect->prioriSnrSum[k];
    ASSERT_DOUBLE_EQ(Sr / (1.0 + Sxi), effect->commonAmplitude[k]) << k;
    const double xi = channel.prioriSnr[k];
    ASSERT_NEAR(xi / (1.0 + xi), effect->irBuffer[k], 1e-14) << k;
  }
}

TEST(Gain, SuperGaussianAmplitude) {
  // Sums chosen directly. Model 3 (mu 2.5, nu 1) at C = 2: A = 0.5 (u + |u|) / (Sxi + 1e-18),
  // 0 wherever Sr <= 1.25. Values outside 0..4 take the super-Gaussian rule as well.
  struct Case {
    int32_t model;
    double mu, nu;
  };
  const Case cases[] = {{MODEL_SG_LAPLACE, 2.5, 1.0},
                        {MODEL_SG_USER, 1.74, 0.126},
                        {-1, 1.74, 0.126},
                        {5, 2.5, 1.0},
                        {1000, 1.5, 3.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    std::unique_ptr<Engine> effect = StageEffect();
    const int K = effect->settings.binCount;
    effect->settings.speechModel = c.model;
    effect->settings.sgLinear = c.mu;
    effect->settings.sgExponent = c.nu;
    Set(effect->rootSnrSum, RandomValues(K, 0.0, 3.0, 1));
    Set(effect->prioriSnrSum, RandomValues(K, 0.0, 2.0, 2));
    std::fill(effect->commonAmplitude.begin(), effect->commonAmplitude.end(), NAN);
    effect->ComputeCommonAmplitude();
    for (int k = 0; k < K; ++k) {
      const double Sr = effect->rootSnrSum[k], Sxi = effect->prioriSnrSum[k];
      const double u = Sr - c.mu / 2.0;
      const double root = std::sqrt(std::max(u * u + (2.0 * c.nu - 2.0) * Sxi, 0.0));
      ASSERT_DOUBLE_EQ(0.5 * (u + root) / (Sxi + 1e-18), effect->commonAmplitude[k]) << k;
      if (c.model == MODEL_SG_LAPLACE && Sr <= 1.25) {
        ASSERT_EQ(0.0, effect->commonAmplitude[k]);
      }
    }
  }
}

TEST(Gain, VeryLargeSuperGaussianParametersStayFinite) {
  // The rule's value, computed where nothing overflows (in long double, whose range is wider),
  // must be met where it is a finite double, and A and G must be finite everywhere.
  struct Case {
    double mu, nu;
  };
  const Case cases[] = {{1e155, 0.126},     {1.74, 1e308},   {1e155, 1e308},
                        {DBL_MAX, DBL_MAX}, {-DBL_MAX, 1.0}, {-1e200, -1e308}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mu << " " << c.nu);
    std::unique_ptr<Engine> effect = StageEffect();
    const int K = effect->settings.binCount;
    effect->settings.speechModel = MODEL_SG_USER;
    effect->settings.sgLinear = c.mu;
    effect->settings.sgExponent = c.nu;
    SetFrameCount(*effect, 3);
    SetChannel(*effect, 0, 7);
    effect->channels[0].cleanPower[0] = 0.0;  // xi = 0 somewhere: 0 times A
    effect->channels[0].smoothedPsd[0] = 0.0;
    effect->ComputeSnrs(0, true);
    effect->ComputeCommonAmplitude();
    effect->ComputeChannelGain(0, effect->irBuffer.data());
    for (int k = 0; k < K; ++k) {
      const double A = effect->commonAmplitude[k];
      ASSERT_TRUE(std::isfinite(A)) << k;
      ASSERT_TRUE(std::isfinite(effect->irBuffer[k])) << k;
      ASSERT_LE(effect->irBuffer[k], kMaxChannelGain) << k;
      const long double Sr = effect->rootSnrSum[k], Sxi = effect->prioriSnrSum[k];
      const long double u = Sr - static_cast<long double>(c.mu) / 2;
      const long double q = (2 * static_cast<long double>(c.nu) - 2) * Sxi;
      const long double radicand = u * u + q;
      const long double expected =
          0.5L * (u + std::sqrt(radicand > 0 ? radicand : 0.0L)) / (Sxi + 1e-18L);
      if (std::fabs(expected) < DBL_MAX) {
        // The plain rule cancels for u far below 0: compare on the scale of |u| / Sxi.
        const long double scale = std::fabs(u) / (Sxi + 1e-18L) + std::fabs(expected);
        ASSERT_NEAR(static_cast<double>(expected), A, static_cast<double>(1e-14L * scale)) << k;
      }
    }
  }
}

TEST(Gain, VeryLargeParametersKeepTheOutputFiniteAndBounded) {
  // The enhanced power feeds the next frame's a-priori SNR; over many frames nothing may
  // overflow into the audio, and the output stays within the largest channel gain (and the
  // output gain of +6 dB, which its ramp overshoots by 10 %) of the loudest input.
  for (double nu : {1e3, 1e308, DBL_MAX}) {
    SCOPED_TRACE(nu);
    std::unique_ptr<Engine> effect = StageEffect();
    effect->settings.speechModel = MODEL_SG_USER;
    effect->settings.sgLinear = 1.74;
    effect->settings.sgExponent = nu;
    Frame frame(2, 256);
    double largest = 0.0;
    for (int block = 0; block < 100; ++block) {
      const std::vector<double> loud = RandomValues(256, -3000.0, 3000.0, block);
      const std::vector<double> soft = RandomValues(256, -300.0, 300.0, 1000 + block);
      std::copy(loud.begin(), loud.end(), frame.in[0].begin());  // the arrays keep their addresses
      std::copy(soft.begin(), soft.end(), frame.in[1].begin());
      frame.RunThrough(*effect);
      for (const std::vector<double>& channel : frame.out) {
        for (double y : channel) {
          ASSERT_TRUE(std::isfinite(y)) << block;
          largest = std::max(largest, std::fabs(y));
        }
      }
    }
    const double bound = 3000.0 * kMaxChannelGain * effect->settings.outputGain * 1.1;
    EXPECT_LE(largest, bound);
  }
}

// A channel-frame counts where gainRoot A exceeds the limit in some bin, in a vector's lanes and
// in the scalar tail alike (K = 257 leaves one bin past the vectors), and not where it only
// reaches the limit.
TEST(Gain, CountsTheChannelFramesInWhichTheLimitActed) {
  struct Case {
    const char* name;
    int bin;  // where the product is set, -1 for none
    double product;
    bool acted;
  };
  const Case cases[] = {{"below everywhere", -1, 0.0, false},
                        {"at the limit", 5, kMaxChannelGain, false},
                        {"above in a vector's lane", 5, kMaxChannelGain * 1.001, true},
                        {"above in the first bin", 0, 1e300, true},
                        {"above in the tail", 256, 101.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Engine> effect = StageEffect();
    ASSERT_EQ(257, effect->settings.binCount);
    std::fill(effect->channels[0].gainRoot.begin(), effect->channels[0].gainRoot.end(), 1.0);
    std::fill(effect->commonAmplitude.begin(), effect->commonAmplitude.end(), 2.0);
    if (c.bin >= 0) effect->commonAmplitude[c.bin] = c.product;
    const int64_t frames = effect->gainChannelFrames, limited = effect->limitedChannelFrames;
    effect->ComputeChannelGain(0, effect->irBuffer.data());
    EXPECT_EQ(frames + 1, effect->gainChannelFrames);
    EXPECT_EQ(limited + (c.acted ? 1 : 0), effect->limitedChannelFrames);
    if (c.bin >= 0) {
      EXPECT_EQ(std::min(c.product, kMaxChannelGain), effect->irBuffer[c.bin]);
    }
  }
}

// Through the whole frame: ordinary models never reach the limit; an absurd exponent reaches it
// in most channel-frames. Every active channel-frame is counted, through a reset too.
TEST(Gain, TheLimitActsOnlyOnAbsurdParameters) {
  struct Case {
    int32_t model;
    double nu;
    bool acts;
  };
  const Case cases[] = {{MODEL_SG_KULLBACK, 0.126, false},
                        {MODEL_MAP_RAYLEIGH, 0.126, false},
                        {MODEL_SG_USER, 1e308, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " " << c.nu);
    std::unique_ptr<Engine> effect = StageEffect();
    effect->settings.speechModel = c.model;
    effect->settings.sgLinear = 1.74;
    effect->settings.sgExponent = c.nu;
    Frame frame(2, 256);
    int64_t active = 0;
    for (int block = 0; block < 60; ++block) {
      if (block == 30) effect->Reset();
      for (int ch = 0; ch < 2; ++ch) {
        const std::vector<double> noise = RandomValues(256, -300.0, 300.0, 100 * ch + block);
        std::copy(noise.begin(), noise.end(), frame.in[ch].begin());
      }
      frame.RunThrough(*effect);
      for (const ChannelState& channel : effect->channels)
        active += channel.activity == ACTIVITY_ACTIVE ? 1 : 0;
    }
    EXPECT_EQ(active, effect->gainChannelFrames);
    if (c.acts) {
      EXPECT_GT(effect->limitedChannelFrames, active / 2);
    } else {
      EXPECT_EQ(0, effect->limitedChannelFrames);
    }
  }
}

TEST(CleanPower, FollowsTheFilteredSpectrum) {
  for (double rho : {0.0, 0.25}) {
    SCOPED_TRACE(rho);
    std::unique_ptr<Engine> effect = StageEffect();
    const int K = effect->settings.binCount, L = effect->settings.fftLength;
    effect->settings.cleanPowerSmooth = rho;
    Set(effect->outputFrame, RandomValues(L, -2.0, 2.0, 3));
    BufferView& S = effect->channels[0].cleanPower;
    Set(S, RandomValues(K, 0.0, 1.0, 4));
    const std::vector<double> previous = Values(S);
    effect->UpdateCleanPower(0, effect->outputFrame.data());
    const BufferView& Y = effect->outputFrame;
    for (int k = 0; k < K; ++k) {
      const double power = k == 0       ? Y[0] * Y[0]
                           : k == K - 1 ? Y[L - 1] * Y[L - 1]
                                        : Y[2 * k - 1] * Y[2 * k - 1] + Y[2 * k] * Y[2 * k];
      ASSERT_DOUBLE_EQ(rho * previous[k] + (1.0 - rho) * power, S[k]) << k;
    }
  }
}

}  // namespace
