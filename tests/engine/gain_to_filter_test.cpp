// From the channel gain to the channel's filter, observed in the engine's buffers, and the
// identity cases through Process.
#include <cmath>
#include <vector>

#include "dsp/spectral_smoothing.h"
#include "gtest/gtest.h"
#include "tests/engine/engine_fixture.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The centred, zero-phase response of a gain over K bins, by a plain inverse transform:
// h(j) = h0(j - N/2), h0(n) = (Gw(0) + (-1)^n Gw(N) + 2 sum Gw(k) cos(2 pi k n / L)) / L.
std::vector<double> CentredResponse(const std::vector<double>& gain) {
  const int N = static_cast<int>(gain.size()) - 1, L = 2 * N;
  std::vector<double> h(N);
  for (int j = 0; j < N; ++j) {
    const int n = j - N / 2;
    double sum = gain[0] + (n % 2 == 0 ? gain[N] : -gain[N]);
    for (int k = 1; k < N; ++k) sum += 2.0 * gain[k] * std::cos(2.0 * kPi * k * n / L);
    h[j] = sum / L;
  }
  return h;
}

// Where the filter's tap j (lag j - N/2) lies in its zero-phase order: lags 0 .. N/2-1 first,
// lags -N/2 .. -1 at the end of the L = 2N values.
int ZeroPhasePlace(int j, int N) {
  return j >= N / 2 ? j - N / 2 : 3 * N / 2 + j;
}

// The filter a quiet channel keeps: its last taps in the order a new filter is handed on in.
TEST(GainToFilter, LastFilterIsTheNewFilterOfTheFrameBefore) {
  std::unique_ptr<Engine> effect = StageEffect();
  const int N = effect->settings.internalFrameSize, K = effect->settings.binCount;
  Set(effect->channels[0].irState, RandomValues(N, -0.1, 0.1, 5));
  const std::vector<double> gain = RandomValues(K, 0.1, 1.0, 6);
  std::copy(gain.begin(), gain.end(), effect->irBuffer.begin());
  effect->GainToImpulseResponse(0, effect->irBuffer.data());
  std::vector<double> last(2 * N, std::nan(""));
  effect->LastFilter(0, last.data());
  for (int j = 0; j < N; ++j) {
    ASSERT_EQ(effect->irBuffer[ZeroPhasePlace(j, N)], last[ZeroPhasePlace(j, N)]) << j;
  }
}

TEST(GainToFilter, UnitGainGivesTheIdentityFilter) {
  std::unique_ptr<Engine> effect = StageEffect();
  const int N = effect->settings.internalFrameSize;
  effect->settings.irTimeSmooth = 0.0;
  std::fill(effect->irBuffer.begin(), effect->irBuffer.end(), 1.0);
  effect->GainToImpulseResponse(0, effect->irBuffer.data());
  for (int j = 0; j < N; ++j) {
    ASSERT_NEAR(j == N / 2 ? 1.0 : 0.0, effect->channels[0].irState[j], 1e-14) << j;
    ASSERT_NEAR(j == N / 2 ? 1.0 : 0.0, effect->irBuffer[ZeroPhasePlace(j, N)], 1e-14) << j;
  }
}

TEST(GainToFilter, ResponseIsCentredTaperedAndSmoothed) {
  struct Case {
    double kaiser;  // 0 leaves the response untapered
    double rho;     // 1 freezes the filter
    int32_t bandWeightsOn;
  };
  const Case cases[] = {
      {64.0, 0.0, 0}, {0.0, 0.0, 0}, {64.0, 0.5, 0}, {64.0, 1.0, 0}, {5.0, 0.0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kaiser << " " << c.rho << " " << c.bandWeightsOn);
    std::unique_ptr<Engine> effect = StageEffect();
    const int N = effect->settings.internalFrameSize, K = effect->settings.binCount;
    effect->settings.kaiserParam = c.kaiser;  // the window itself stays the default one
    effect->settings.irTimeSmooth = c.rho;
    effect->settings.bandWeightsOn = c.bandWeightsOn;
    Set(effect->bandWeights, RandomValues(K, 0.5, 2.0, 1));
    SetFrameCount(*effect, 1);  // initial transient: Gs is the floored gain
    BufferView& state = effect->channels[0].irState;
    Set(state, RandomValues(N, -0.1, 0.1, 2));
    const std::vector<double> previous = Values(state);
    const std::vector<double> gain = RandomValues(K, 0.1, 1.0, 3);
    std::copy(gain.begin(), gain.end(), effect->irBuffer.begin());

    effect->GainToImpulseResponse(0, effect->irBuffer.data());
    std::vector<double> weighted = gain;
    for (int k = 0; k < K; ++k) {
      ASSERT_EQ(gain[k], effect->channels[0].smoothedGain[k]);  // without the weights
      if (c.bandWeightsOn) weighted[k] *= effect->bandWeights[k];
    }
    const std::vector<double> h = CentredResponse(weighted);
    for (int j = 0; j < N; ++j) {
      const double tapered = c.kaiser != 0.0 ? h[j] * effect->kaiserWindow[j] : h[j];
      const double expected = c.rho * previous[j] + (1.0 - c.rho) * tapered;
      ASSERT_NEAR(expected, state[j], 1e-13) << j;
      if (c.rho == 1.0) {
        ASSERT_EQ(previous[j], state[j]) << j;
      }
      ASSERT_EQ(state[j], effect->irBuffer[ZeroPhasePlace(j, N)]) << j;
    }
  }
}

TEST(GainToFilter, FloorAndSmoothingAroundTheTransient) {
  // Until frameCounter passes transientFrames the floored gain itself; then
  // beta smoothedGain + (1 - beta) Gf with Gf the Bark-smoothed floored gain.
  struct Case {
    int64_t frameCounter;
    double beta;
  };
  const Case cases[] = {{62, 0.99}, {63, 0.99}, {63, 1.0}, {63, 0.0}, {500, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frameCounter << " " << c.beta);
    std::unique_ptr<Engine> effect = StageEffect();
    ASSERT_EQ(62, effect->settings.transientFrames);
    const int K = effect->settings.binCount;
    SetFrameCount(*effect, c.frameCounter);
    effect->settings.gainTimeSmooth = c.beta;
    BufferView& smoothed = effect->channels[0].smoothedGain;
    Set(smoothed, RandomValues(K, 0.0, 1.0, 4));
    const std::vector<double> previous = Values(smoothed);
    std::vector<double> gain = RandomValues(K, 0.0, 0.2, 5);  // partly below the -30 dB floor
    std::copy(gain.begin(), gain.end(), effect->irBuffer.begin());
    for (double& g : gain) g = std::max(g, effect->settings.lowThreshold);
    std::vector<double> Gf(K);
    PreparedSmooth(gain, Gf, effect->settings.fftLength, 16000);

    effect->GainToImpulseResponse(0, effect->irBuffer.data());
    for (int k = 0; k < K; ++k) {
      const double expected =
          c.frameCounter > 62 ? c.beta * previous[k] + (1.0 - c.beta) * Gf[k] : gain[k];
      ASSERT_EQ(expected, smoothed[k]) << k;
    }
  }
}

TEST(GainToFilter, ZeroDbFloorPassesTheInputUnchanged) {
  // "Gain Funct Low Threshold [dB]" = 0 floors every gain at 1: the output is the input one
  // internal frame later (with "Gain Out [dB]" = 0, no ramp).
  std::unique_ptr<Engine> effect = StageEffect();
  effect->settings.lowThresholdDb = 0.0;
  effect->settings.lowThreshold = 1.0;
  effect->settings.outputGainDb = 0.0;
  effect->settings.outputGain = 1.0;
  const int N = effect->settings.internalFrameSize;
  std::vector<double> input, output;
  Frame frame(2, N);  // channel 1 stays silent
  std::vector<double>& in = frame.in[0];
  std::vector<double>& out = frame.out[0];
  for (int block = 0; block < 120; ++block) {
    const std::vector<double> noise = RandomValues(N, -5000.0, 5000.0, block);
    for (int i = 0; i < N; ++i) in[i] = noise[i] + 8000.0 * std::sin(0.05 * (block * N + i));
    frame.RunThrough(*effect);
    input.insert(input.end(), in.begin(), in.end());
    output.insert(output.end(), out.begin(), out.end());
  }
  // From the third frame on (the first two are shaped by the fade-in).
  for (size_t i = 2 * N; i < output.size(); ++i) ASSERT_NEAR(input[i - N], output[i], 1e-6) << i;
}

}  // namespace
