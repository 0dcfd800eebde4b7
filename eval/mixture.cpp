/*
 * Synthesises a test recording together with its clean version and a mask of the pauses. One
 * talker track is built first, then copied with delay and gain into the channels, mixed with noise
 * and limited in level; the form's own changes come last. A local speech mask in the talker's
 * undelayed time steers the pause mask and the power sums. All random values come from one source
 * in sequence, so adding or reordering a draw changes what follows for the same seed.
 */
#include "eval/mixture.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

const char* FormName(RecordingForm form) {
  switch (form) {
    case RecordingForm::Standard:
      return "standard";
    case RecordingForm::SpeechFirst:
      return "speech first";
    case RecordingForm::Quiet:
      return "quiet";
    case RecordingForm::LeadingSilence:
      return "silence first";
    case RecordingForm::LowRumble:
      return "low rumble";
  }
  return "?";
}

Mixture MakeMixture(const std::vector<Utterance>& corpus, const MixPlan& plan,
                    RandomSource& random) {
  if (corpus.empty()) throw std::runtime_error("no utterances to mix");
  const double fs = plan.sampleRate;
  const size_t margin = static_cast<size_t>(0.03 * fs);
  // The talker: utterances and pauses on one track, with the speech mask.
  const double lead = plan.form == RecordingForm::SpeechFirst ? 0.1 : 1.0;
  std::vector<double> talker(static_cast<size_t>(lead * fs), 0.0);
  std::vector<uint8_t> speech(talker.size(), 0);
  Mixture mix;
  mix.plan = plan;
  // The length is tested before an utterance is added, so the last one is never cut and the track
  // may run past plan.seconds. The pause also moves the loop on when an utterance has no samples.
  while (talker.size() < plan.seconds * fs) {
    const Utterance& u = corpus[random.Index(corpus.size())];
    const double gain = std::pow(10.0, random.Uniform(-3.0, 3.0) / 20.0);
    for (double x : u.samples) talker.push_back(gain * x);
    // resize fills only the new entries, so this marks just the utterance as speech and the later
    // call just the pause.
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
    // Index excludes its bound, so the + 1 makes the full 2 ms reachable.
    const size_t delay = c == 0 ? 0 : random.Index(maxDelay + 1);
    const double gain = c == 0 ? 1.0 : std::pow(10.0, -random.Uniform(0.0, 4.0) / 20.0);
    // The samples pushed off the end by the delay belong to the final pause, which lasts at least
    // 0.3 s.
    for (size_t i = delay; i < length; ++i) mix.clean.channels[c][i] = gain * talker[i - delay];
  }

  // Pauses: no speech within the margin (and the delays) of any utterance.
  mix.pause.assign(length, 1);
  for (size_t i = 0; i < length; ++i) {
    if (speech[i] == 0) continue;
    const size_t from = i > margin ? i - margin : 0;
    // The end is exclusive. At 16 kHz the margin is 480 and maxDelay 32, so speech at sample 20000
    // clears 19520 through 20512.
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
    // Averaged over speech samples only, so long pauses do not lower the power that the SNR refers
    // to.
    speechPower /= std::max<size_t>(active, 1);
    const std::vector<double> noise = MakeNoise(plan.noise, length, plan.sampleRate, random);
    double noisePower = 0;
    for (double n : noise) noisePower += n * n;
    noisePower /= length;
    // With equal powers and an SNR of 10 dB the scale is sqrt(0.1), about 0.316.
    const double scale = std::sqrt(speechPower / noisePower * std::pow(10.0, -plan.snrDb / 10.0));
    for (size_t i = 0; i < length; ++i) mix.noisy.channels[c][i] += scale * noise[i];
  }

  // Headroom: the loudest noisy sample at -1 dBFS at most, clean scaled alike.
  double peak = 0;
  for (const auto& channel : mix.noisy.channels)
    for (double x : channel) peak = std::max(peak, std::fabs(x));
  const double limit = std::pow(10.0, -1.0 / 20.0);
  // One factor for both recordings and all channels keeps the SNR and the level differences
  // between channels.
  if (peak > limit) {
    for (auto* audio : {&mix.clean, &mix.noisy})
      for (auto& channel : audio->channels)
        for (double& x : channel) x *= limit / peak;
  }

  // A quiet room: the speech's peak at -20 to -30 dBFS and the noise at -55 to -75 dBFS (RMS)
  // instead of the SNR.
  if (plan.form == RecordingForm::Quiet) {
    double speechPeak = 0;
    for (const auto& channel : mix.clean.channels)
      for (double x : channel) speechPeak = std::max(speechPeak, std::fabs(x));
    // The peak is taken over all channels, so their level differences survive: a peak of 0.5
    // brought to -20 dBFS gives a scale of 0.2.
    const double speechScale = std::pow(10.0, random.Uniform(-30.0, -20.0) / 20.0) / speechPeak;
    const double noiseRms = std::pow(10.0, random.Uniform(-75.0, -55.0) / 20.0);
    double snr = 0;
    for (int c = 0; c < plan.channels; ++c) {
      std::vector<double>& clean = mix.clean.channels[c];
      std::vector<double>& noisy = mix.noisy.channels[c];
      double noisePower = 0;
      for (size_t i = 0; i < length; ++i)
        noisePower += (noisy[i] - clean[i]) * (noisy[i] - clean[i]);
      const double noiseScale = noiseRms / std::sqrt(noisePower / length);
      double speechPower = 0;
      size_t active = 0;
      for (size_t i = 0; i < length; ++i) {
        // The noise must be recovered before clean is rescaled on the next line, or the difference
        // would no longer be the noise alone.
        const double n = noisy[i] - clean[i];
        clean[i] *= speechScale;
        noisy[i] = clean[i] + noiseScale * n;
        if (speech[i] != 0) speechPower += clean[i] * clean[i], ++active;
      }
      snr += 10.0 * std::log10(speechPower / std::max<size_t>(active, 1) / (noiseRms * noiseRms)) /
             plan.channels;
    }
    // Replaces the planned SNR, which no longer holds, by the mean of the channels' values in dB.
    mix.plan.snrDb = snr;
  }

  // Leading digital silence (an editor's export, a pre-roll): 1 to 4 s of zeros.
  if (plan.form == RecordingForm::LeadingSilence) {
    const size_t silence = static_cast<size_t>(random.Uniform(1.0, 4.0) * fs);
    for (auto* audio : {&mix.clean, &mix.noisy})
      for (auto& channel : audio->channels) channel.insert(channel.begin(), silence, 0.0);
    // Shifted by the same count as the channels to keep the indices aligned. The local speech mask
    // is not shifted, so steps that index by it must come before this.
    mix.pause.insert(mix.pause.begin(), silence, 0);
    mix.soundStart = silence;
  }
  return mix;
}
