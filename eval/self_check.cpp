#include "eval/self_check.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "eval/delay_probe.h"
#include "eval/metrics.h"
#include "eval/noise.h"
#include "eval/random_source.h"
#include "eval/resample.h"
#include "eval/speex_denoiser.h"
#include "eval/stoi.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

int failures = 0;

void Check(bool ok, const std::string& what, double value) {
  if (ok) return;
  std::fprintf(stderr, "self-check failed: %s (got %g)\n", what.c_str(), value);
  ++failures;
}

// A speech-like test signal: bursts of a few harmonics with pauses, 4 s at rate.
std::vector<double> Bursts(int32_t rate) {
  std::vector<double> x(4 * rate, 0.0);
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    if (std::fmod(t, 0.8) > 0.5) continue;
    const double f0 = 120.0 + 40.0 * std::sin(kTwoPi * 0.7 * t);
    for (int k = 1; k <= 12; ++k) x[i] += std::sin(kTwoPi * f0 * k * t) / k;
    x[i] *= 0.1 * std::sin(kTwoPi * t / 1.0) * std::sin(kTwoPi * t / 1.0);
  }
  return x;
}

double Power(const std::vector<double>& x) {
  double sum = 0;
  for (double v : x) sum += v * v;
  return sum / x.size();
}

}  // namespace

int RunSelfCheck() {
  failures = 0;
  RandomSource random(1);
  const int32_t rate = 16000;
  const std::vector<double> x = Bursts(rate);
  std::vector<double> noise = MakeNoise(NoiseKind::White, x.size(), rate, random);
  // Noise 10 dB below the signal: SI-SDR 10 dB (noise uncorrelated), scale 1; a scaled copy
  // changes neither SI-SDR nor anything but the scale.
  const double scale = std::sqrt(Power(x) / Power(noise) / 10.0);
  std::vector<double> noisy(x.size()), louder(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    noisy[i] = x[i] + scale * noise[i];
    louder[i] = 2.0 * noisy[i];
  }
  double alpha = 0;
  const double sdr = SiSdr(x, noisy, &alpha);
  Check(std::fabs(sdr - 10.0) < 0.2, "SI-SDR of a 10 dB mixture", sdr);
  Check(std::fabs(alpha - 1.0) < 0.02, "projection scale of a mixture", alpha);
  Check(std::fabs(SiSdr(x, louder, &alpha) - sdr) < 1e-9, "SI-SDR ignores the scale", alpha);
  Check(std::fabs(alpha - 2.0) < 0.04, "projection scale of a doubled mixture", alpha);
  const double segmental = SegmentalSnr(x, x, rate / 50);
  Check(segmental == 35.0, "segmental SNR of the clean signal is the upper clamp", segmental);

  // STOI: 1 for the clean signal, lower with more noise.
  const double same = Stoi(x, x, rate), some = Stoi(x, noisy, rate);
  std::vector<double> worse(x.size());
  for (size_t i = 0; i < x.size(); ++i) worse[i] = x[i] + 10.0 * scale * noise[i];
  const double more = Stoi(x, worse, rate);
  Check(std::fabs(same - 1.0) < 1e-9, "STOI of the clean signal", same);
  Check(some < same && more < some, "STOI falls as noise rises", more);

  // Resampling keeps a 1 kHz tone (to 1e-4) at its instants.
  for (int32_t from : {16000, 48000}) {
    std::vector<double> tone(from);
    for (int i = 0; i < from; ++i) tone[i] = std::sin(kTwoPi * 1000.0 * i / from);
    const std::vector<double> y = Resample(tone, from, 10000);
    double error = 0;
    for (size_t i = 500; i + 500 < y.size(); ++i)
      error = std::fmax(error, std::fabs(y[i] - std::sin(kTwoPi * 1000.0 * i / 10000)));
    Check(error < 1e-4, "resampling a tone from " + std::to_string(from) + " Hz", error);
  }

  // Reading between the samples keeps a 1 kHz tone at the instants asked for (to 1e-4), and
  // the delay measured on a signal delayed by 10.3 samples is 10.3 to within 0.05.
  {
    std::vector<double> tone(rate);
    for (int i = 0; i < rate; ++i) tone[i] = std::sin(kTwoPi * 1000.0 * i / rate);
    const std::vector<double> y = ReadAt(tone, 2.5, rate - 3);
    double error = 0;
    for (size_t i = 500; i + 500 < y.size(); ++i)
      error = std::fmax(error, std::fabs(y[i] - std::sin(kTwoPi * 1000.0 * (i + 2.5) / rate)));
    Check(error < 1e-4, "reading a tone half a sample between its samples", error);
    const std::vector<double> delayed = ReadAt(noisy, -10.3, noisy.size() + 64);
    const double delay = MeasureDelay(noisy, delayed, 64);
    Check(std::fabs(delay - 10.3) < 0.051, "delay of a signal delayed by 10.3 samples", delay);
  }

  // Noise slopes: the power of a two-sample difference against the signal's own power grows
  // with the share of high frequencies: white > pink > brown.
  auto highShare = [&](NoiseKind kind) {
    const std::vector<double> n = MakeNoise(kind, 1 << 18, 48000, random);
    std::vector<double> d(n.size() - 1);
    for (size_t i = 1; i < n.size(); ++i) d[i - 1] = n[i] - n[i - 1];
    return Power(d) / Power(n);
  };
  const double white = highShare(NoiseKind::White), pink = highShare(NoiseKind::Pink),
               brown = highShare(NoiseKind::Brown);
  Check(std::fabs(white - 2.0) < 0.05, "white noise difference power", white);
  Check(pink < white / 3 && brown < pink / 10, "pink and brown noise fall with frequency", pink);

  // SpeexDSP's preprocessor delays by one 20 ms frame.
  for (int32_t r : {16000, 48000}) {
    const double delay = static_cast<double>(SpeexDelay(r));
    Check(delay == r / 50, "SpeexDSP delay at " + std::to_string(r) + " Hz", delay);
  }
  return failures;
}
