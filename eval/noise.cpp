#include "eval/noise.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// One-pole low-pass coefficient for a corner frequency.
double PoleFor(double cornerHz, int32_t sampleRate) {
  return std::exp(-kTwoPi * cornerHz / sampleRate);
}

std::vector<double> White(size_t length, RandomSource& random) {
  std::vector<double> out(length);
  for (double& x : out) x = random.Gaussian();
  return out;
}

// White noise through a bank of first-order low-passes whose corners are spaced so that their
// sum falls by 3 dB per octave from about 10 Hz to the top of the band (one-pole sections
// an octave apart, each with its power gain 1/corner: below a corner a section adds 1/corner,
// above it corner/f^2, and both sums over octave-spaced corners come to about 2/f).
std::vector<double> Pink(size_t length, int32_t sampleRate, RandomSource& random) {
  std::vector<double> poles, gains, states;
  for (double corner = 10.0; corner < sampleRate / 2.0; corner *= 2.0) {
    poles.push_back(PoleFor(corner, sampleRate));
    gains.push_back((1.0 - poles.back()) / std::sqrt(corner));
    states.push_back(0.0);
  }
  std::vector<double> out(length);
  for (double& y : out) {
    const double w = random.Gaussian();
    double sum = 0;
    for (size_t k = 0; k < poles.size(); ++k) {
      states[k] = poles[k] * states[k] + w;
      sum += gains[k] * states[k];
    }
    y = sum;
  }
  return out;
}

// Integrated white noise with a slight leak (corner at 20 Hz), so that it stays bounded.
std::vector<double> Brown(size_t length, int32_t sampleRate, RandomSource& random) {
  const double pole = PoleFor(20.0, sampleRate);
  std::vector<double> out(length);
  double state = 0;
  for (double& y : out) y = state = pole * state + random.Gaussian();
  return out;
}

// 50 Hz mains hum with harmonics up to 1 kHz falling as 1/k, random phases, over white noise
// 15 dB below the hum.
std::vector<double> Hum(size_t length, int32_t sampleRate, RandomSource& random) {
  std::vector<double> phases;
  double humPower = 0;
  for (int k = 1; k <= 20; ++k) {
    phases.push_back(random.Uniform(0.0, kTwoPi));
    humPower += 0.5 / (k * k);
  }
  const double broadband = std::sqrt(humPower * std::pow(10.0, -1.5));
  std::vector<double> out(length);
  for (size_t i = 0; i < length; ++i) {
    double sum = 0;
    for (int k = 1; k <= 20; ++k)
      sum += std::sin(kTwoPi * 50.0 * k * i / sampleRate + phases[k - 1]) / k;
    out[i] = sum + broadband * random.Gaussian();
  }
  return out;
}

// White noise through two one-pole low-passes at cutoff Hz; power receives the sum of the
// squares.
std::vector<double> TwiceLowPassed(size_t length, double cutoff, int32_t sampleRate,
                                   RandomSource& random, double& power) {
  const double pole = PoleFor(cutoff, sampleRate);
  std::vector<double> out(length);
  double a = 0, b = 0;
  power = 0;
  for (double& y : out) {
    a = pole * a + (1.0 - pole) * random.Gaussian();
    b = pole * b + (1.0 - pole) * a;
    y = b;
    power += b * b;
  }
  return out;
}

// A fan: white noise through two one-pole low-passes at 300 Hz, with a faint broadband part
// (25 dB down) for the air flow.
std::vector<double> Fan(size_t length, int32_t sampleRate, RandomSource& random) {
  double power = 0;
  std::vector<double> out = TwiceLowPassed(length, 300.0, sampleRate, random, power);
  const double broadband = std::sqrt(power / length * std::pow(10.0, -2.5));
  for (double& y : out) y += broadband * random.Gaussian();
  return out;
}

// Inside a car: road and engine rumble (white noise through two one-pole low-passes at 70 Hz),
// the engine's firing frequency (25 to 45 Hz, chosen per realisation) with four harmonics
// falling as 1/k, 6 dB under the rumble, and tyre and wind noise (pink) 25 dB under it.
std::vector<double> Car(size_t length, int32_t sampleRate, RandomSource& random) {
  double power = 0;
  std::vector<double> out = TwiceLowPassed(length, 70.0, sampleRate, random, power);
  power /= length;
  const double firing = random.Uniform(25.0, 45.0);
  double phases[4], harmonicPower = 0;
  for (int k = 1; k <= 4; ++k) {
    phases[k - 1] = random.Uniform(0.0, kTwoPi);
    harmonicPower += 0.5 / (k * k);
  }
  const double engine = std::sqrt(power * std::pow(10.0, -0.6) / harmonicPower);
  const std::vector<double> tyres = Pink(length, sampleRate, random);
  double tyrePower = 0;
  for (double t : tyres) tyrePower += t * t;
  const double tyreScale = std::sqrt(power * std::pow(10.0, -2.5) / (tyrePower / length));
  for (size_t i = 0; i < length; ++i) {
    double hum = 0;
    for (int k = 1; k <= 4; ++k)
      hum += std::sin(kTwoPi * firing * k * i / sampleRate + phases[k - 1]) / k;
    out[i] += engine * hum + tyreScale * tyres[i];
  }
  return out;
}

}  // namespace

const char* NoiseName(NoiseKind kind) {
  switch (kind) {
    case NoiseKind::White:
      return "white";
    case NoiseKind::Pink:
      return "pink";
    case NoiseKind::Brown:
      return "brown";
    case NoiseKind::Hum:
      return "hum";
    case NoiseKind::Fan:
      return "fan";
    case NoiseKind::Car:
      return "car";
  }
  return "?";
}

std::vector<double> MakeNoise(NoiseKind kind, size_t length, int32_t sampleRate,
                              RandomSource& random) {
  switch (kind) {
    case NoiseKind::White:
      return White(length, random);
    case NoiseKind::Pink:
      return Pink(length, sampleRate, random);
    case NoiseKind::Brown:
      return Brown(length, sampleRate, random);
    case NoiseKind::Hum:
      return Hum(length, sampleRate, random);
    case NoiseKind::Fan:
      return Fan(length, sampleRate, random);
    case NoiseKind::Car:
      return Car(length, sampleRate, random);
  }
  return {};
}
