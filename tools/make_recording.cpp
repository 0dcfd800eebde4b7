// make_recording: an example noisy recording from recorded speech. The utterances are put one
// after another with pauses, after a lead-in of noise alone; the talker reaches each microphone a
// few samples later and a little weaker than the one before; every channel gets its own
// stationary noise (white or pink, from a fixed seed) at one level, scaled so that the speech
// power over the whole recording and all channels stands at the given SNR above the noise power.
// Writes the clean speech and the noisy mixture as 32-bit float WAV files.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/audio_buffer.h"

namespace {

// Turns single-channel speech into a clean multichannel signal and a noisy copy of it, both held
// in memory. The parsed options drive everything: the utterances are laid on one timeline, which
// also fixes the sample rate, then spread over the channels. The noise is drawn unscaled, and only
// once both powers are measured is it scaled and added. Writing starts after both buffers are
// finished, so a bad option or unreadable speech file leaves no output behind.
const char kUsage[] =
    "usage: make_recording [options] CLEAN_OUT NOISY_OUT SPEECH.wav...\n"
    "  --channels C       microphones (default 4)\n"
    "  --delay-ms D       each microphone hears the talker D ms after the one before (default "
    "0.5)\n"
    "  --gain-step-db G   and G dB weaker (default 1)\n"
    "  --snr DB           speech power over noise power, whole recording, all channels (default "
    "5)\n"
    "  --noise white|pink stationary noise, independent per channel (default white)\n"
    "  --seed S           seed of the noise (default 1)\n"
    "  --lead-in S        seconds of noise alone before the first utterance (default 1)\n"
    "  --pause S          seconds between utterances (default 0.4)\n";

// The defaults are repeated as text in kUsage, so change both together.
struct Options {
  int32_t channels = 4;
  double delayMs = 0.5;
  double gainStepDb = 1.0;
  double snrDb = 5.0;
  bool pink = false;
  uint64_t seed = 1;
  double leadIn = 1.0;
  double pause = 0.4;
  std::string cleanPath, noisyPath;
  std::vector<std::string> speechPaths;
};

// Deterministic Gaussian noise on every platform: splitmix64 and the Box-Muller transform.
class GaussianNoise {
 public:
  explicit GaussianNoise(uint64_t seed) : state_(seed) {}
  // Each Box-Muller step turns two uniform draws into two independent normal values of mean 0 and
  // variance 1. The sine value is kept for the next call, so Bits() runs only on every other call.
  double Next() {
    if (haveSpare_) {
      haveSpare_ = false;
      return spare_;
    }
    // The shift leaves 53 bits, which a double holds exactly. Adding 1 keeps u1 above zero, where
    // the logarithm would be infinite; the smallest u1, about 2^-53, limits the radius to about
    // 8.57.
    const double u1 = (double(Bits() >> 11) + 1.0) / 9007199254740993.0;  // (0, 1]
    const double u2 = double(Bits() >> 11) / 9007199254740992.0;          // [0, 1)
    const double radius = std::sqrt(-2.0 * std::log(u1));
    const double angle = 6.283185307179586 * u2;
    spare_ = radius * std::sin(angle);
    haveSpare_ = true;
    return radius * std::cos(angle);
  }

 private:
  // The state steps by an odd constant and wraps modulo 2^64, so it passes through every 64-bit
  // value before repeating and any seed works, 0 included. The shifts and multiplications only
  // scramble the returned copy.
  uint64_t Bits() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t state_;
  double spare_ = 0.0;
  bool haveSpare_ = false;
};

// Pink (1/f) noise from white noise by Paul Kellet's filter, within 0.05 dB from 9 Hz up at 44.1
// kHz.
class PinkFilter {
 public:
  // Sums six first-order recursive filters, a share of the previous input and a share of the
  // current one. The state carries over between calls, so each channel needs its own filter, fed
  // in time order.
  double Next(double white) {
    b_[0] = 0.99886 * b_[0] + white * 0.0555179;
    b_[1] = 0.99332 * b_[1] + white * 0.0750759;
    b_[2] = 0.96900 * b_[2] + white * 0.1538520;
    b_[3] = 0.86650 * b_[3] + white * 0.3104856;
    b_[4] = 0.55000 * b_[4] + white * 0.5329522;
    b_[5] = -0.7616 * b_[5] - white * 0.0168980;
    const double pink = b_[0] + b_[1] + b_[2] + b_[3] + b_[4] + b_[5] + b_[6] + white * 0.5362;
    // Set after the sum, so that the term added above comes from the previous sample.
    b_[6] = white * 0.115926;
    return pink;
  }

 private:
  double b_[7] = {};
};

// Options and paths may be mixed in any order, and a repeated option keeps its last value. The
// argument after an option is taken as its value even if it starts with a dash, so "--snr -5"
// works.
Options ParseOptions(int argc, char** argv) {
  Options options;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::printf("%s", kUsage);
      std::exit(0);
    }
    if (argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
      if (i + 1 >= argc) throw std::runtime_error(argument + " needs a value");
      const std::string value = argv[++i];
      if (argument == "--channels") {
        const double channels = ParseNumber(argument, value);
        // Checked while still a double, so 2.5 is refused instead of being cut to 2 by the
        // conversion.
        if (channels < 1 || channels > 64 || channels != std::floor(channels)) {
          throw std::runtime_error("--channels must be a whole number from 1 to 64");
        }
        options.channels = int32_t(channels);
      } else if (argument == "--delay-ms") {
        options.delayMs = ParseNumber(argument, value);
      } else if (argument == "--gain-step-db") {
        options.gainStepDb = ParseNumber(argument, value);
      } else if (argument == "--snr") {
        options.snrDb = ParseNumber(argument, value);
      } else if (argument == "--noise") {
        if (value != "white" && value != "pink") {
          throw std::runtime_error("--noise is white or pink, not \"" + value + "\"");
        }
        options.pink = value == "pink";
      } else if (argument == "--seed") {
        options.seed = uint64_t(ParseNumber(argument, value));
      } else if (argument == "--lead-in") {
        options.leadIn = ParseNumber(argument, value);
      } else if (argument == "--pause") {
        options.pause = ParseNumber(argument, value);
      } else {
        throw std::runtime_error("unknown option " + argument);
      }
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() < 3) throw std::runtime_error("needs CLEAN_OUT, NOISY_OUT and speech");
  // A negative delay would place samples before frame 0 in Run. The gain step may be negative,
  // which makes each later microphone louder.
  if (options.delayMs < 0 || options.leadIn < 0 || options.pause < 0) {
    throw std::runtime_error("delays, lead-in and pauses cannot be negative");
  }
  options.cleanPath = positional[0];
  options.noisyPath = positional[1];
  options.speechPaths.assign(positional.begin() + 2, positional.end());
  return options;
}

// The utterances one after another (the first channel of each file), with the lead-in and
// pauses as silence, and a pause of silence at the end.
std::vector<double> JoinUtterances(const Options& options, int32_t& sampleRate) {
  std::vector<double> speech;
  sampleRate = 0;
  for (const std::string& path : options.speechPaths) {
    const AudioBuffer utterance = ReadAudioFile(path);
    // A rate of 0 means that no utterance has been read yet: the first file sets the rate and gets
    // the lead-in, later ones get a pause before them. At 16000 Hz the defaults give 16000 and
    // 6400 zeros.
    if (sampleRate == 0) {
      sampleRate = utterance.sampleRate;
      speech.assign(size_t(std::llround(options.leadIn * sampleRate)), 0.0);
    } else if (utterance.sampleRate != sampleRate) {
      throw std::runtime_error(path + ": " + std::to_string(utterance.sampleRate) +
                               " Hz, the first utterance has " + std::to_string(sampleRate));
    } else {
      speech.resize(speech.size() + size_t(std::llround(options.pause * sampleRate)), 0.0);
    }
    for (int64_t frame = 0; frame < utterance.frames(); ++frame) {
      speech.push_back(utterance.at(frame, 0));
    }
  }
  speech.resize(speech.size() + size_t(std::llround(options.pause * sampleRate)), 0.0);
  return speech;
}

double MeanSquare(const std::vector<double>& values) {
  double sum = 0.0;
  for (double value : values) sum += value * value;
  return values.empty() ? 0.0 : sum / double(values.size());
}

int Run(const Options& options) {
  int32_t rate = 0;
  const std::vector<double> speech = JoinUtterances(options, rate);
  // Rounded to whole samples: 0.5 ms at 44100 Hz is 22.05, so 22 samples or about 0.499 ms. The
  // summary prints this rounded delay.
  const int64_t delayStep = std::llround(options.delayMs * 1e-3 * rate);
  // Room for the last channel's shifted tail: 4 channels with a step of 8 samples need 24 more
  // frames.
  const int64_t frames = int64_t(speech.size()) + delayStep * (options.channels - 1);

  AudioBuffer clean;
  clean.sampleRate = rate;
  clean.channels = options.channels;
  clean.samples.assign(size_t(frames * options.channels), 0.0);
  for (int32_t channel = 0; channel < options.channels; ++channel) {
    // Channel 0 keeps the full level; with the default step of 1 dB, channel 3 gets 10^(-3/20),
    // about 0.708.
    const double gain = std::pow(10.0, -options.gainStepDb * channel / 20.0);
    const int64_t delay = delayStep * channel;
    for (size_t t = 0; t < speech.size(); ++t)
      clean.at(int64_t(t) + delay, channel) = gain * speech[t];
  }

  // Noise channel by channel from one generator, so the channels are independent.
  std::vector<double> noise(clean.samples.size());
  GaussianNoise white(options.seed);
  std::vector<PinkFilter> pink(size_t(options.channels));
  // Draws go across the channels within each frame, so the same seed gives different noise when
  // the channel count changes.
  for (int64_t frame = 0; frame < frames; ++frame) {
    for (int32_t channel = 0; channel < options.channels; ++channel) {
      const double sample = white.Next();
      noise[size_t(frame * options.channels + channel)] =
          options.pink ? pink[size_t(channel)].Next(sample) : sample;
    }
  }
  const double speechPower = MeanSquare(clean.samples);
  const double noisePower = MeanSquare(noise);
  // The negated comparison also stops a NaN power. Zero power would scale the noise to nothing as
  // well.
  if (!(speechPower > 0.0)) throw std::runtime_error("the speech files hold only silence");
  // Solves speechPower / (scale² * noisePower) = 10^(snrDb / 10) for the scale. Speech power 0.01,
  // noise power 1 and 5 dB give sqrt(0.01 / 3.162), about 0.056. The silent stretches count in the
  // speech power, so they lower the noise too.
  const double noiseScale =
      std::sqrt(speechPower / (noisePower * std::pow(10.0, options.snrDb / 10.0)));

  AudioBuffer noisy = clean;
  double peak = 0.0;
  for (size_t i = 0; i < noisy.samples.size(); ++i) {
    noisy.samples[i] += noiseScale * noise[i];
    // Nothing is clipped here: a peak above 1 is passed on as it is and shows as a positive dBFS
    // figure.
    peak = std::fmax(peak, std::fabs(noisy.samples[i]));
  }
  WriteFloatWav(options.cleanPath, clean);
  WriteFloatWav(options.noisyPath, noisy);

  std::printf(
      "%zu utterances, %.2f s, %d channels at %d Hz, each %lld samples (%.2f ms) later "
      "and %.1f dB weaker than the one before\n",
      options.speechPaths.size(), double(frames) / rate, options.channels, rate,
      static_cast<long long>(delayStep), 1e3 * double(delayStep) / rate, options.gainStepDb);
  std::printf(
      "%s noise (seed %llu) at %.1f dB SNR (speech over noise power, whole recording), "
      "noise level %.1f dBFS, peak %.1f dBFS\n",
      options.pink ? "pink" : "white", static_cast<unsigned long long>(options.seed), options.snrDb,
      10.0 * std::log10(noiseScale * noiseScale * noisePower), 20.0 * std::log10(peak));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Parsing runs inside the try block too, so a bad option is reported with the usage text and
    // exit code 2.
    return Run(ParseOptions(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_recording: %s\n%s", error.what(), kUsage);
    return 2;
  }
}
