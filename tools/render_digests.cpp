// render_digests: the output reference of the effect. It loads the built effect library through
// the stand-in host, exactly as a host does, renders a synthetic multi-channel recording (voiced,
// speech-like sound with pauses over stationary noise) through a sweep of settings that touches
// every family of controls, and prints one 64-bit digest of the output samples per case:
//
//   render_digests [--library PATH]                 print "case digest" lines
//   render_digests [--library PATH] --check FILE    compare with stored lines; exit 1 on a change
//   render_digests [--library PATH] --against OTHER  render every case with both libraries and
//                                                    print how far the outputs differ: the
//                                                    largest difference over the output's RMS
//
// A digest is FNV-1a over the bytes of every output double, so a change in the last bit of one
// sample shows. The recording is made from additions, multiplications and divisions only (no
// library maths), so it is the same on every build; the builds' digests may still differ where
// their maths libraries do.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "xarphost/hosting/hosted_effect.h"
#include "xarphost/hosting/plugin_library.h"

namespace {

constexpr double kPi = 3.141592653589793;

// sin(x) from its Taylor series after reduction to [-pi, pi]: plain arithmetic, the same bits on
// every build.
double PlainSin(double x) {
  const double turns = std::floor(x / (2.0 * kPi) + 0.5);
  x -= turns * 2.0 * kPi;
  const double x2 = x * x;
  double term = x, sum = x;
  for (int k = 1; k < 14; ++k) {
    term *= -x2 / ((2.0 * k) * (2.0 * k + 1.0));
    sum += term;
  }
  return sum;
}

// splitmix64: deterministic uniform numbers on every build.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  double Uniform() {  // [-1, 1)
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return double(z >> 11) / 4503599627370496.0 - 1.0;
  }
  // Roughly Gaussian with unit variance: the sum of four uniforms.
  double Noise() { return (Uniform() + Uniform() + Uniform() + Uniform()) * 0.8660254037844386; }

 private:
  uint64_t state_;
};

// One talker: syllables of voiced sound (harmonics of a gliding fundamental under three formant
// peaks) separated by pauses. In the host's integer sample range.
std::vector<double> Speech(int32_t rate, int64_t length) {
  std::vector<double> speech(static_cast<size_t>(length), 0.0);
  const double formants[3] = {700.0, 1200.0, 2600.0};
  const double widths[3] = {130.0, 170.0, 250.0};
  double phase = 0.0;
  for (int64_t i = 0; i < length; ++i) {
    const double t = double(i) / rate;
    // Syllables of 0.25 s with 0.15 s pauses, after a lead-in of 0.6 s of noise alone.
    const double cycle = 0.4;
    const double inCycle = t - 0.6 - cycle * std::floor((t - 0.6) / cycle);
    if (t < 0.6 || inCycle >= 0.25) continue;
    const double envelope = PlainSin(kPi * inCycle / 0.25);
    const double f0 = 110.0 + 25.0 * PlainSin(2.0 * kPi * 0.7 * t);
    phase += 2.0 * kPi * f0 / rate;
    double sample = 0.0;
    for (int k = 1; k * f0 < 0.45 * rate && k <= 30; ++k) {
      double amplitude = 0.0;
      for (int f = 0; f < 3; ++f) {
        const double d = (k * f0 - formants[f]) / widths[f];
        amplitude += 1.0 / (1.0 + d * d) / (f + 1);
      }
      sample += amplitude * PlainSin(k * phase);
    }
    speech[static_cast<size_t>(i)] = 2500.0 * envelope * sample;
  }
  return speech;
}

// channels x length samples: the talker reaches each microphone 3 samples later and 10 % weaker
// than the one before, over the microphone's own noise (white and a low-passed part).
std::vector<std::vector<double>> Recording(int32_t rate, int32_t channels, int64_t length) {
  const int64_t maxDelay = 3 * 64;
  const std::vector<double> speech = Speech(rate, length + maxDelay);
  std::vector<std::vector<double>> recording(channels);
  for (int32_t c = 0; c < channels; ++c) {
    Random random(1000 + c);
    double lowPassed = 0.0;
    double gain = 1.0;
    for (int32_t k = 0; k < c; ++k) gain *= 0.9;
    recording[c].resize(static_cast<size_t>(length));
    for (int64_t i = 0; i < length; ++i) {
      lowPassed = 0.95 * lowPassed + 0.05 * random.Noise();
      const double noise = 150.0 * random.Noise() + 900.0 * lowPassed;
      recording[c][static_cast<size_t>(i)] =
          gain * speech[static_cast<size_t>(i + maxDelay - 3 * c)] + noise;
    }
  }
  return recording;
}

// A control change the case makes, by id, with the value as the host passes it.
struct Change {
  int32_t id;
  std::vector<double> doubles;  // empty: an int
  int32_t intValue = 0;
};
Change Int(int32_t id, int32_t value) {
  return {id, {}, value};
}
Change Double(int32_t id, double value) {
  return {id, {value}, 0};
}
Change Doubles(int32_t id, std::vector<double> values) {
  return {id, std::move(values), 0};
}

struct Case {
  std::string name;
  int32_t rate = 16000;
  int32_t channels = 4;
  int32_t hostFrame = 1024;
  int32_t sampleType = 1;
  double seconds = 2.5;
  double silenceSeconds = 0;   // digital silence before the recording, in every channel
  double level = 1;            // the recording's level (0.01: a quiet room, below the quiet level)
  int32_t silentChannel = -1;  // a channel that stays silent throughout (none: -1)
  std::vector<Change> before;  // after DefineControls, before ResetState
  std::vector<Change> middle;  // after half of the recording, without a reset
};

std::vector<double> BandGains() {
  std::vector<double> gains;
  for (int band = 0; band < 30; ++band)
    gains.push_back(band % 3 == 0 ? 9.0 : band % 3 == 1 ? -6.0 : 0.0);
  return gains;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  auto add = [&cases](const std::string& name, std::vector<Change> before,
                      std::vector<Change> middle = {}) {
    Case c;
    c.name = name;
    c.before = std::move(before);
    c.middle = std::move(middle);
    cases.push_back(c);
    return &cases.back();
  };
  add("default", {});  // among them the Kullback model, flat band weights and flat shelves
  cases.push_back(cases.back());
  cases.back().name = "default-48k";
  cases.back().rate = 48000;
  cases.back().seconds = 1.5;
  cases.push_back(cases.front());
  cases.back().name = "two-channels";
  cases.back().channels = 2;
  cases.push_back(cases.front());
  cases.back().name = "six-channels-32bit-samples";
  cases.back().channels = 6;
  cases.back().sampleType = 2;
  add("frame-128", {Int(0, 128)});
  add("frame-512", {Int(0, 512)});
  add("frame-1024", {Int(0, 1024)});
  add("frame-512-to-128-midway", {Int(0, 512)}, {Int(0, 128)});
  add("history-12", {Int(4, 12)});
  add("model-user", {Int(5, 0), Double(2, 0.8), Double(3, 0.4)});
  add("model-gamma", {Int(5, 2)});
  add("model-laplace", {Int(5, 3)});
  add("model-rayleigh", {Int(5, 4)});
  add("model-change-midway", {Int(5, 2)}, {Int(5, 4)});
  add("alpha-snr-0.8", {Double(1, 0.8)});
  add("clean-power-smooth-0.6", {Double(6, 0.6)});
  add("bias-factor-3", {Double(9, 3.0)});
  add("adaptive-bias", {Int(10, 0), Double(11, 0.5)});
  add("kaiser-6", {Double(12, 6.0)});
  add("psd-smoothing-96th", {Int(14, 96)});
  add("psd-smoothing-24th", {Int(14, 24)});
  add("psd-smoothing-third", {Int(14, 3)});
  add("psd-smoothing-octave", {Int(14, 1)});
  add("psd-smoothing-none", {Int(14, 0)});
  add("gain-smoothing-48th", {Int(19, 48)});
  add("gain-smoothing-12th", {Int(19, 12)});
  add("gain-smoothing-octave", {Int(19, 1)});
  add("gain-smoothing-none", {Int(19, 0)});
  add("low-threshold-minus-60", {Double(18, -60.0)});
  add("low-threshold-minus-8", {Double(18, -8.0)});
  add("gain-time-smooth-0.5", {Double(20, 0.5)});
  add("ir-time-smooth-0.7", {Double(21, 0.7)});
  add("transient-0", {Double(22, 0.0)});
  add("transient-0.3", {Double(22, 0.3)});
  add("shelves-up-stream-boost", {Doubles(25, {250, 12, 2}), Doubles(26, {3000, 9, 4})});
  add("shelves-up-stream-cut", {Doubles(25, {300, -12, 3}), Doubles(26, {4000, -9, 5})});
  add("shelves-down-stream-boost",
      {Int(24, 1), Doubles(25, {250, 12, 2}), Doubles(26, {3000, 9, 4})});
  add("shelves-down-stream-cut",
      {Int(24, 1), Doubles(25, {300, -12, 3}), Doubles(26, {4000, -9, 5})});
  add("shelves-bypassed", {Int(24, 2), Doubles(25, {250, 12, 2})});
  add("shelves-moved-midway", {Doubles(25, {250, 12, 2}), Doubles(26, {3000, -9, 4})},
      {Int(24, 1)});
  add("band-weights", {Doubles(15, BandGains()), Int(17, 1)});
  add("band-weights-on-flat", {Int(17, 1)});
  add("bypass", {Int(8, 1)});
  add("bypass-off-midway", {Int(8, 1)}, {Int(8, 0)});
  add("bypass-on-midway", {}, {Int(8, 1)});
  add("output-gain-minus-12", {Double(7, -12.0)});
  add("output-gain-plus-20", {Double(7, 20.0)});
  add("output-gain-change-midway", {}, {Double(7, -3.0)});
  // Preset A holds the defaults once B is chosen; B takes other settings, and choosing A midway
  // brings the defaults back (and resets).
  add("preset-b-then-a-midway", {Int(28, 1), Int(5, 3), Double(1, 0.9), Int(19, 12)}, {Int(27, 1)});
  add("preset-a-restored", {Int(5, 3), Int(14, 24), Int(28, 1), Int(27, 1)});
  add("algorithm-reset-midway", {Int(5, 4), Double(20, 0.6)}, {Int(23, 1)});
  add("algorithm-reset", {Int(5, 4), Int(19, 0), Doubles(25, {300, -12, 3}), Int(23, 1)});
  // Frames that are not analysed: digital silence before the recording (not a whole number of
  // frames), a recording below the quiet level, one channel silent throughout; and the settings
  // that no host shows.
  add("leading-silence", {})->silenceSeconds = 0.77;
  add("leading-silence-transient-0", {Double(22, 0.0)})->silenceSeconds = 0.77;
  add("quiet-recording", {})->level = 0.01;
  add("quiet-level-minus-80", {Double(30, -80.0)})->level = 0.01;
  add("silent-channel", {})->silentChannel = 1;
  add("low-band-bias-3", {Double(31, 3.0)});
  add("low-band-bias-3-adaptive-bias", {Double(31, 3.0), Int(10, 0)});
  return cases;
}

void Apply(HostedEffect& host, const Change& change) {
  if (change.doubles.empty()) {
    host.SetInt(change.id, change.intValue);
  } else {
    std::vector<double> value = change.doubles;
    host.SetControlValue(change.id, value.data());
  }
}

// FNV-1a over bytes.
class Digest {
 public:
  void Add(const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
      hash_ ^= bytes[i];
      hash_ *= 0x100000001B3ull;
    }
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xCBF29CE484222325ull;
};

// Renders one case; samples, when given, receives every output sample.
uint64_t Render(const PluginLibrary& library, const Case& c,
                std::vector<double>* samples = nullptr) {
  HostConfig config;
  config.sampleRate = c.rate;
  config.frameSize = c.hostFrame;
  config.sampleType = c.sampleType;
  HostedEffect host(library, config);
  host.DefineControls();
  if (c.channels != 2) host.SetInt(13, c.channels);
  for (const Change& change : c.before) Apply(host, change);
  host.ResetState();

  const int32_t frame = c.hostFrame;
  const int64_t silence = static_cast<int64_t>(c.silenceSeconds * c.rate);
  const int64_t blocks = (static_cast<int64_t>(c.seconds * c.rate) + silence) / frame;
  const std::vector<std::vector<double>> recording = Recording(c.rate, c.channels, blocks * frame);
  const double scale = c.sampleType == 2 ? 65535.0 : 1.0;  // 32-bit samples: a larger range

  std::vector<std::vector<double>> in(c.channels, std::vector<double>(frame));
  std::vector<std::vector<double>> out(c.channels, std::vector<double>(frame));
  std::vector<double> diagnostics(4 * 16384 + 2);
  std::vector<PinBuffer> inRecords(c.channels), outRecords(c.channels + 2);
  std::vector<PinBuffer*> inputs, outputs;
  for (int32_t ch = 0; ch < c.channels; ++ch) {
    inRecords[ch].samples = in[ch].data();
    outRecords[ch].samples = out[ch].data();
    inputs.push_back(&inRecords[ch]);
  }
  outRecords[c.channels].samples = diagnostics.data();
  outRecords[c.channels + 1].samples = diagnostics.data() + 2 * 16384;
  for (PinBuffer& record : outRecords) outputs.push_back(&record);

  Digest digest;
  for (int64_t block = 0; block < blocks; ++block) {
    if (block == blocks / 2) {
      for (const Change& change : c.middle) Apply(host, change);
    }
    for (int32_t ch = 0; ch < c.channels; ++ch) {
      for (int32_t i = 0; i < frame; ++i) {
        const int64_t at = block * frame + i - silence;
        in[ch][i] = at < 0 || ch == c.silentChannel
                        ? 0.0
                        : c.level * scale * recording[ch][static_cast<size_t>(at)];
      }
    }
    host.Process(inputs.data(), outputs.data());
    for (int32_t ch = 0; ch < c.channels; ++ch) {
      digest.Add(out[ch].data(), out[ch].size() * sizeof(double));
      if (samples != nullptr) samples->insert(samples->end(), out[ch].begin(), out[ch].end());
    }
  }
  return digest.value();
}

std::string Hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Stored lines "case digest"; lines starting with # are comments.
std::map<std::string, std::string> ReadReferences(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read the reference file " + path);
  std::map<std::string, std::string> references;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, digest;
    fields >> name >> digest;
    references[name] = digest;
  }
  return references;
}

// Prints, per case, the largest difference between the two libraries' outputs relative to the
// RMS of the first one's output, then the largest over all cases. Returns 0.
int CompareLibraries(const PluginLibrary& library, const PluginLibrary& other) {
  double worst = 0.0;
  for (const Case& c : Cases()) {
    std::vector<double> a, b;
    Render(library, c, &a);
    Render(other, c, &b);
    if (a.size() != b.size())
      throw std::runtime_error("the outputs of " + c.name + " differ in length");
    double power = 0.0, largest = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
      power += a[i] * a[i];
      largest = std::max(largest, std::fabs(a[i] - b[i]));
    }
    const double rms = std::sqrt(power / std::max<size_t>(a.size(), 1));
    const double relative = rms > 0.0 ? largest / rms : largest;
    worst = std::max(worst, relative);
    std::printf("%-32s max |difference| %.3g, RMS %.4g, ratio %.3g\n", c.name.c_str(), largest, rms,
                relative);
  }
  std::printf("largest difference over the output RMS: %.3g\n", worst);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string libraryPath = DefaultPluginPath();
    std::string checkPath, otherPath;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--library" && i + 1 < argc) {
        libraryPath = argv[++i];
      } else if (arg == "--check" && i + 1 < argc) {
        checkPath = argv[++i];
      } else if (arg == "--against" && i + 1 < argc) {
        otherPath = argv[++i];
      } else {
        std::fprintf(stderr,
                     "usage: render_digests [--library PATH] [--check REFERENCE_FILE | --against "
                     "OTHER_LIBRARY]\n");
        return 2;
      }
    }
    const PluginLibrary library(libraryPath);
    if (!otherPath.empty()) return CompareLibraries(library, PluginLibrary(otherPath));
    std::map<std::string, std::string> references;
    if (!checkPath.empty()) references = ReadReferences(checkPath);

    int moved = 0;
    const std::vector<Case> cases = Cases();
    for (const Case& c : cases) {
      const std::string digest = Hex(Render(library, c));
      if (checkPath.empty()) {
        std::printf("%s %s\n", c.name.c_str(), digest.c_str());
        continue;
      }
      const auto stored = references.find(c.name);
      if (stored == references.end()) {
        std::printf("NEW    %s %s (no stored digest)\n", c.name.c_str(), digest.c_str());
        ++moved;
      } else if (stored->second != digest) {
        std::printf("MOVED  %s: stored %s, now %s\n", c.name.c_str(), stored->second.c_str(),
                    digest.c_str());
        ++moved;
      }
    }
    if (checkPath.empty()) return 0;
    for (const auto& stored : references) {
      bool rendered = false;
      for (const Case& c : cases) rendered = rendered || c.name == stored.first;
      if (!rendered) {
        std::printf("GONE   %s (stored, no longer rendered)\n", stored.first.c_str());
        ++moved;
      }
    }
    if (moved == 0) {
      std::printf("all %zu outputs match %s\n", cases.size(), checkPath.c_str());
      return 0;
    }
    std::printf(
        "\n%d case(s) differ from %s: the effect's output changed.\n"
        "If the change is intended and its size measured, regenerate the references of every "
        "build:\n  scripts/update-output-references.sh\n",
        moved, checkPath.c_str());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "render_digests: %s\n", error.what());
    return 2;
  }
}
