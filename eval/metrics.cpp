/*
 * Scores a signal against a reference, or takes its power under a mask, with loop bounds from the
 * first vector alone, so the second must be at least as long.
 */
#include "eval/metrics.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTiny = 1e-20;
}

double SiSdr(const std::vector<double>& reference, const std::vector<double>& estimate,
             double* alpha) {
  double cross = 0, energy = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    cross += reference[i] * estimate[i];
    energy += reference[i] * reference[i];
  }
  // Least-squares fit of the reference to the estimate: an estimate of twice the reference gives 2
  // and leaves no error.
  const double scale = cross / (energy + kTiny);
  if (alpha != nullptr) *alpha = scale;
  double target = 0, error = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    const double t = scale * reference[i];
    target += t * t;
    error += (estimate[i] - t) * (estimate[i] - t);
  }
  // With target energy 1 and no error this reads 200 dB, not infinity.
  return 10.0 * std::log10((target + kTiny) / (error + kTiny));
}

double SegmentalSnr(const std::vector<double>& reference, const std::vector<double>& estimate,
                    size_t frameLength) {
  // Samples after the last whole frame are dropped; frameLength must not be zero.
  const size_t frames = reference.size() / frameLength;
  std::vector<double> speech(frames), error(frames);
  double loudest = 0;
  for (size_t f = 0; f < frames; ++f) {
    for (size_t i = f * frameLength; i < (f + 1) * frameLength; ++i) {
      speech[f] += reference[i] * reference[i];
      error[f] += (estimate[i] - reference[i]) * (estimate[i] - reference[i]);
    }
    loudest = std::max(loudest, speech[f]);
  }
  double sum = 0;
  size_t counted = 0;
  for (size_t f = 0; f < frames; ++f) {
    if (speech[f] <= loudest * 1e-4 || speech[f] == 0) continue;
    const double snr = 10.0 * std::log10(speech[f] / (error[f] + kTiny));
    // Clamped before averaging, so a frame without error counts as 35 dB and cannot dominate the
    // mean.
    sum += std::clamp(snr, -10.0, 35.0);
    ++counted;
  }
  return counted > 0 ? sum / counted : 0.0;
}

double MaskedMeanSquare(const std::vector<double>& signal, const std::vector<uint8_t>& mask) {
  double sum = 0;
  size_t count = 0;
  for (size_t i = 0; i < signal.size(); ++i) {
    if (mask[i] == 0) continue;
    sum += signal[i] * signal[i];
    ++count;
  }
  return count > 0 ? sum / count : 0.0;
}
