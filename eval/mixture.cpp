#include "eval/mixture.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

Mixture MakeMixture(const std::vector<Utterance>& corpus, const MixPlan& plan,
                    RandomSource& random) {
  if (corpus.empty()) throw std::runtime_error("no utterances to mix");
  const double fs = plan.sampleRate;
  const size_t margin = static_cast<size_t>(0.03 * fs);
  // The talker: utterances and pauses on one track, with the speech mask.
  std::vector<double> talker(static_cast<size_t>(1.0 * fs), 0.0);
  std::vector<uint8_t> speech(talker.size(), 0);
  Mixture mix;
  mix.plan = plan;
  while (talker.size() < plan.seconds * fs) {
    const Utterance& u = corpus[random.Index(corpus.size())];
    const double gain = std::pow(10.0, random.Uniform(-3.0, 3.0) / 20.0);
    for (double x : u.samples) talker.push_back(gain * x);
    speech.resize(talker.size(), 1);
    const size_t pause = static_cast<size_t>(random.Uniform(0.3, 1.2) * fs);
    talker.resize(talker.size() + pause, 0.0);
    speech.resize(talker.size(), 0);
    mix.utterances.push_back(u.name);
  }
  const size_t length = talker.size();

  // Each channel hears the talker up to 2 ms later (channel 0 first) and 0 to 4 dB weaker.
  const size_t maxDelay = static_cast<size_t>(0.002 * fs);
  mix.clean.sampleRate = mix.noisy.sampleRate = plan.sampleRate;
  mix.clean.channels.assign(plan.channels, std::vector<double>(length, 0.0));
  for (int c = 0; c < plan.channels; ++c) {
    const size_t delay = c == 0 ? 0 : random.Index(maxDelay + 1);
    const double gain = c == 0 ? 1.0 : std::pow(10.0, -random.Uniform(0.0, 4.0) / 20.0);
    for (size_t i = delay; i < length; ++i) mix.clean.channels[c][i] = gain * talker[i - delay];
  }

  // Pauses: no speech within the margin (and the delays) of any utterance.
  mix.pause.assign(length, 1);
  for (size_t i = 0; i < length; ++i) {
    if (speech[i] == 0) continue;
    const size_t from = i > margin ? i - margin : 0;
    const size_t to = std::min(length, i + maxDelay + margin + 1);
    std::fill(mix.pause.begin() + from, mix.pause.begin() + to, 0);
  }

  // Noise per channel at the SNR over the channel's active speech.
  mix.noisy = mix.clean;
  for (int c = 0; c < plan.channels; ++c) {
    double speechPower = 0;
    size_t active = 0;
    for (size_t i = 0; i < length; ++i) {
      if (speech[i] == 0) continue;
      speechPower += mix.clean.channels[c][i] * mix.clean.channels[c][i];
      ++active;
    }
    speechPower /= std::max<size_t>(active, 1);
    const std::vector<double> noise = MakeNoise(plan.noise, length, plan.sampleRate, random);
    double noisePower = 0;
    for (double n : noise) noisePower += n * n;
    noisePower /= length;
    const double scale = std::sqrt(speechPower / noisePower * std::pow(10.0, -plan.snrDb / 10.0));
    for (size_t i = 0; i < length; ++i) mix.noisy.channels[c][i] += scale * noise[i];
  }

  // Headroom: the loudest noisy sample at -1 dBFS at most, clean scaled alike.
  double peak = 0;
  for (const auto& channel : mix.noisy.channels)
    for (double x : channel) peak = std::max(peak, std::fabs(x));
  const double limit = std::pow(10.0, -1.0 / 20.0);
  if (peak > limit) {
    for (auto* audio : {&mix.clean, &mix.noisy})
      for (auto& channel : audio->channels)
        for (double& x : channel) x *= limit / peak;
  }
  return mix;
}
