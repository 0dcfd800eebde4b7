/*
 * Builds a noisy speech probe and finds how many samples later it reappears in a processed signal.
 * The caller runs the probe through the processor between the two steps, padding it so that the
 * output outlasts the probe by maxLag. Both search passes score candidates with the same
 * gain-independent correlation.
 */
#include "eval/delay_probe.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "eval/random_source.h"
#include "eval/resample.h"

std::vector<double> DelayProbe(const std::vector<Utterance>& corpus, int32_t sampleRate) {
  std::vector<double> probe(sampleRate / 2, 0.0);
  for (const Utterance& utterance : corpus) {
    probe.insert(probe.end(), utterance.samples.begin(), utterance.samples.end());
    probe.insert(probe.end(), sampleRate / 5, 0.0);
    // Checked only after a whole utterance and its pause, so the probe may run past 4 s.
    if (probe.size() >= static_cast<size_t>(4 * sampleRate)) break;
  }
  double power = 0;
  for (double x : probe) power += x * x;
  // The mean includes the silences; a mean square of 0.01 gives noise of RMS 0.0032.
  const double noise = std::sqrt(power / probe.size() / 1000.0);
  // The fixed seed gives the same noise on every call.
  RandomSource random(7);
  for (double& x : probe) x += noise * random.Gaussian();
  return probe;
}

namespace {

// Normalised correlation of probe with as many samples of output.
double Correlation(const std::vector<double>& probe, double probeEnergy, const double* output) {
  double cross = 0, energy = 0;
  for (size_t i = 0; i < probe.size(); ++i) {
    cross += probe[i] * output[i];
    energy += output[i] * output[i];
  }
  // A silent stretch scores 0 instead of dividing by zero.
  return energy > 0 ? cross / std::sqrt(probeEnergy * energy) : 0.0;
}

}  // namespace

double MeasureDelay(const std::vector<double>& probe, const std::vector<double>& output,
                    size_t maxLag) {
  if (output.size() < probe.size() + maxLag)
    throw std::runtime_error("delay measurement: the output is too short");
  double probeEnergy = 0;
  for (double x : probe) probeEnergy += x * x;
  size_t lag = 0;
  double best = -1;
  for (size_t l = 0; l <= maxLag; ++l) {
    const double correlation = Correlation(probe, probeEnergy, output.data() + l);
    // Strictly greater, so a tie keeps the shorter lag.
    if (correlation > best) best = correlation, lag = l;
  }
  double delay = static_cast<double>(lag);
  // Covers half a sample either side: lag 480 and step 3 try 480.15. Step 0 is already scored.
  for (int step = -10; step <= 10; ++step) {
    if (step == 0) continue;
    const double candidate = lag + 0.05 * step;
    const std::vector<double> shifted = ReadAt(output, candidate, probe.size());
    const double correlation = Correlation(probe, probeEnergy, shifted.data());
    if (correlation > best) best = correlation, delay = candidate;
  }
  if (best < 0.5)
    throw std::runtime_error("delay measurement: the output matches the probe at no lag (best " +
                             std::to_string(best) + ")");
  return delay;
}
