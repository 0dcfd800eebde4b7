// The effect with its default settings removes white noise from real recorded speech: the voice
// samples of Debian's alsa-utils (48 kHz, 16-bit mono), mixed with white noise at 5 dB SNR on two
// channels, are denoised through the loaded library, and the output's SNR against the clean
// speech is compared with the input's.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/abi/test_library.h"

namespace {

constexpr int kRate = 48000;
constexpr int kHostFrame = 1024;
constexpr int kLatency = 1024;  // N at 48 kHz
constexpr double kInputSnrDb = 5.0;
// The defaults ("Gain Funct Time Smooth" 0.99, "Bias Comp Factor" 10) are gentle: the effect
// gains about 6.2 to 6.4 dB on this recording (without its stages, 0 dB). The margin leaves room
// for the rounding differences between builds.
constexpr double kRequiredImprovementDb = 5.0;
constexpr const char* kVoiceFolder = "/usr/share/sounds/alsa/";
const char* const kVoices[] = {"Front_Center", "Front_Left", "Front_Right", "Rear_Center",
                               "Rear_Left",    "Rear_Right", "Side_Left",   "Side_Right"};

uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The samples of a 16-bit PCM mono RIFF/WAVE file at 48 kHz, in the host's integer-scaled range;
// empty when the file is missing or of another form.
std::vector<double> ReadVoice(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
    std::fclose(file);
  }
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return {};
  }
  bool pcm16Mono = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint8_t* chunk = bytes.data() + at;
    const size_t size = Le32(chunk + 4), body = at + 8;
    if (body + size > bytes.size()) return {};
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      pcm16Mono = Le16(chunk + 8) == 1 && Le16(chunk + 10) == 1 && Le32(chunk + 12) == kRate &&
                  Le16(chunk + 22) == 16;
    } else if (std::memcmp(chunk, "data", 4) == 0 && pcm16Mono) {
      std::vector<double> samples(size / 2);
      for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(Le16(bytes.data() + body + 2 * i));
      }
      return samples;
    }
    at = body + size + (size & 1);
  }
  return {};
}

double Power(const std::vector<double>& x) {
  double sum = 0.0;
  for (double v : x) sum += v * v;
  return sum / x.size();
}

// SNR in dB of y against the clean speech s, y[i + delay] standing for s[i]. y's level is
// removed by a least-squares scale a (the residual y - a s is the noise and the distortion),
// fitted per half second, since the output gain ramps slowly towards its target.
double SnrDb(const std::vector<double>& s, const std::vector<double>& y, size_t delay) {
  const size_t segment = kRate / 2, count = s.size() - delay;
  double signal = 0.0, residual = 0.0;
  for (size_t start = 0; start < count; start += segment) {
    const size_t end = std::min(count, start + segment);
    double sy = 0.0, ss = 0.0;
    for (size_t i = start; i < end; ++i) sy += s[i] * y[i + delay], ss += s[i] * s[i];
    const double a = ss > 0.0 ? sy / ss : 0.0;
    for (size_t i = start; i < end; ++i) {
      const double e = y[i + delay] - a * s[i];
      signal += a * s[i] * a * s[i];
      residual += e * e;
    }
  }
  return 10.0 * std::log10(signal / residual);
}

struct Measurement {
  double inputDb[2], outputDb[2];
};

// Denoises speech plus white noise on two channels with the default settings.
Measurement Denoise(const std::vector<double>& speech) {
  const double sigma = std::sqrt(Power(speech) / std::pow(10.0, kInputSnrDb / 10.0));
  std::mt19937 random(20261231);
  std::normal_distribution<double> noise(0.0, sigma);
  const size_t length = (speech.size() + kLatency + kHostFrame - 1) / kHostFrame * kHostFrame;
  std::vector<std::vector<double>> in(2, std::vector<double>(length, 0.0)), out = in;
  for (std::vector<double>& channel : in) {
    for (size_t i = 0; i < length; ++i)
      channel[i] = (i < speech.size() ? speech[i] : 0.0) + noise(random);
  }

  HostConfig config;
  config.sampleRate = kRate;
  config.frameSize = kHostFrame;
  HostedEffect host(TestLibrary(), config);
  host.ResetState();
  PinBuffer inRecords[2], outRecords[4] = {};  // the outputs end with the two diagnostic pins
  PinBuffer* inputs[] = {&inRecords[0], &inRecords[1]};
  PinBuffer* outputs[] = {&outRecords[0], &outRecords[1], &outRecords[2], &outRecords[3]};
  for (size_t at = 0; at < length; at += kHostFrame) {
    for (int c = 0; c < 2; ++c) {
      inRecords[c].samples = in[c].data() + at;
      outRecords[c].samples = out[c].data() + at;
    }
    host.Process(inputs, outputs);
  }

  Measurement m{};
  std::vector<double> clean(speech);
  for (int c = 0; c < 2; ++c) {
    m.inputDb[c] = SnrDb(clean, in[c], 0);
    m.outputDb[c] = SnrDb(clean, out[c], kLatency);
  }
  return m;
}

TEST(DenoiseSpeech, ImprovesTheSnrOfRecordedSpeechInWhiteNoise) {
  // A second of lead-in, as a recording has, then the eight voice samples in a row.
  std::vector<double> speech(kRate, 0.0);
  for (const char* voice : kVoices) {
    const std::string path = std::string(kVoiceFolder) + voice + ".wav";
    const std::vector<double> samples = ReadVoice(path);
    ASSERT_FALSE(samples.empty()) << path << " is missing or not 16-bit mono at 48 kHz "
                                  << "(Debian package alsa-utils)";
    speech.insert(speech.end(), samples.begin(), samples.end());
  }
  const Measurement m = Denoise(speech);
  for (int c = 0; c < 2; ++c) {
    std::printf("channel %d: input SNR %.2f dB, output SNR %.2f dB, improvement %.2f dB\n", c,
                m.inputDb[c], m.outputDb[c], m.outputDb[c] - m.inputDb[c]);
    EXPECT_NEAR(kInputSnrDb, m.inputDb[c], 0.2);
    EXPECT_GT(m.outputDb[c] - m.inputDb[c], kRequiredImprovementDb) << c;
  }
}

}  // namespace
