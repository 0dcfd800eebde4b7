// Recordings that start as real ones do, for the tests of the bindings (xarphost, the LV2
// plug-in): real recorded speech (the voice samples of Debian's alsa-utils, 48 kHz 16-bit mono)
// on two channels over white noise of each channel's own, in four forms: after a second of noise
// alone (the normal form), after 3 s of digital silence, 30 dB quieter (the noise near -65 dBFS,
// a quiet room), and with speech from 0.1 s on. And the measures of the tests: how much of the
// noise the pauses lose, and the speech's level at the start.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace recording_starts {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr double kNoiseDbfs = -35.0;  // RMS of each channel's noise in the normal form
constexpr double kQuietDb = -30.0;    // the quiet form's level against the normal one

enum class Start { Normal, LeadingSilence, Quiet, SpeechFirst };

// The samples of a 16-bit PCM mono WAV file at 48 kHz, at full scale 1; empty when the file is
// missing or of another form.
inline std::vector<double> ReadVoice(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
      bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
  }
  auto le16 = [&bytes](size_t at) { return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8); };
  auto le32 = [&](size_t at) { return le16(at) | le16(at + 2) << 16; };
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return {};
  bool pcm16Mono = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const size_t size = le32(at + 4), body = at + 8;
    if (body + size > bytes.size()) return {};
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
      pcm16Mono = le16(body) == 1 && le16(body + 2) == 1 && le32(body + 4) == kRate &&
                  le16(body + 14) == 16;
    } else if (std::memcmp(&bytes[at], "data", 4) == 0 && pcm16Mono) {
      std::vector<double> samples(size / 2);
      for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(le16(body + 2 * i)) / 32768.0;
      return samples;
    }
    at = body + size + (size & 1);
  }
  return {};
}

struct Recording {
  std::vector<std::vector<double>> noisy;  // kChannels channels
  std::vector<double> clean;               // the speech in every channel, at the same level
  size_t soundStart = 0;                   // the first sample after the digital silence
  size_t speechStart = 0;                  // the first sample of speech
};

// Four utterances with 0.5 s pauses after the start of the form; empty when the voices are
// missing.
inline Recording MakeRecording(Start start) {
  const char* const names[] = {"Front_Center", "Front_Left", "Rear_Right", "Side_Left"};
  const size_t lead =
      start == Start::SpeechFirst ? kRate / 10 : static_cast<size_t>(kRate);  // noise alone
  // 3 s of silence in whole frames of every internal frame size used (141 of 1024): the sound
  // then starts where a frame starts, as in the normal form, whose first frames of sound enter
  // the noise estimate's minimum search alike (a sound that starts within a frame makes that
  // first frame's power smaller, and the estimate lower until it leaves the search).
  const size_t silence = start == Start::LeadingSilence ? 141 * 1024 : 0;
  Recording recording;
  recording.clean.assign(silence + lead, 0.0);
  for (const char* name : names) {
    std::vector<double> voice = ReadVoice(std::string("/usr/share/sounds/alsa/") + name + ".wav");
    if (voice.empty()) return {};
    // The utterance without the digital silence around it.
    size_t first = 0, last = voice.size();
    while (first < last && std::fabs(voice[first]) < 0.01) ++first;
    while (last > first && std::fabs(voice[last - 1]) < 0.01) --last;
    recording.clean.insert(recording.clean.end(), voice.begin() + first, voice.begin() + last);
    recording.clean.insert(recording.clean.end(), kRate / 2, 0.0);
  }
  const double level = start == Start::Quiet ? std::pow(10.0, kQuietDb / 20.0) : 1.0;
  const double noiseRms = std::pow(10.0, kNoiseDbfs / 20.0);
  for (double& sample : recording.clean) sample *= level;
  std::mt19937 random(26);
  std::normal_distribution<double> noise(0.0, noiseRms * level);
  recording.noisy.assign(kChannels, recording.clean);
  for (std::vector<double>& channel : recording.noisy)
    for (size_t i = silence; i < channel.size(); ++i) channel[i] += noise(random);
  recording.soundStart = silence;
  recording.speechStart = silence + lead;
  return recording;
}

// How much of the noise the pauses lose, in dB, over both channels from `after` seconds after
// the start of the sound: the power of the input over that of the output where the speech is
// more than 30 ms away.
inline double PauseReductionDb(const Recording& recording,
                               const std::vector<std::vector<double>>& output, double after = 0.0) {
  const std::vector<double>& clean = recording.clean;
  const size_t margin = kRate * 3 / 100;
  // speech[i]: the samples of speech before i; a pause has none within the margin.
  std::vector<size_t> speech(clean.size() + 1, 0);
  for (size_t i = 0; i < clean.size(); ++i) speech[i + 1] = speech[i] + (clean[i] != 0.0 ? 1 : 0);
  auto isPause = [&](size_t i) {
    const size_t from = i > margin ? i - margin : 0, to = std::min(clean.size(), i + margin + 1);
    return speech[to] == speech[from];
  };
  double input = 0.0, remaining = 0.0;
  for (int c = 0; c < kChannels; ++c) {
    for (size_t i = recording.soundStart + static_cast<size_t>(after * kRate); i < clean.size();
         ++i) {
      if (!isPause(i)) continue;
      input += recording.noisy[c][i] * recording.noisy[c][i];
      remaining += output[c][i] * output[c][i];
    }
  }
  return 10.0 * std::log10(input / remaining);
}

// The level of the clean speech in channel c of the output over the first `seconds` of speech,
// in dB against the clean speech: 20 log10 of the least-squares scale of the clean speech in the
// output (the residual is the noise left and the distortion).
inline double OpeningLevelDb(const Recording& recording,
                             const std::vector<std::vector<double>>& output, int c,
                             double seconds) {
  const size_t end = recording.speechStart + static_cast<size_t>(seconds * kRate);
  double cross = 0.0, power = 0.0;
  for (size_t i = recording.soundStart; i < end; ++i) {
    cross += output[c][i] * recording.clean[i];
    power += recording.clean[i] * recording.clean[i];
  }
  return 20.0 * std::log10(cross / power);
}

}  // namespace recording_starts
