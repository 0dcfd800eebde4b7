// The evaluation: noisy multichannel recordings made from real recorded speech, denoised with
// the effect's defaults and each named settings set through the built xarphost, and with three
// yardsticks: SpeexDSP's preprocessor, RNNoise (run by node) and WebRTC's noise suppression at
// each of its levels; prints the mean change of each measure against the noisy input.
//
// usage: voxclean_eval --xarphost PATH --node PATH --rnnoise RUNNER --corpus DIR --work DIR
//                      [--files N] [--jobs N] [--seed S] [--keep] [--half dev|held-out]
//                      [--try "XARPHOST ARGUMENTS"]...
//        voxclean_eval --check      (only the checks of the measures, run before every evaluation)
// DIR holds 16000/*.wav and 48000/*.wav: mono clean utterances at each rate. The recordings of
// even index are the development half, those of odd index the held-out half; --half takes one
// of them. --try evaluates only xarphost with those arguments (repeatable, one method each; no
// yardsticks) and prints one line of figures per method, for a search of the settings.
#include <sys/utsname.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "eval/delay_probe.h"
#include "eval/metrics.h"
#include "eval/mixture.h"
#include "eval/rnnoise_denoiser.h"
#include "eval/self_check.h"
#include "eval/speex_denoiser.h"
#include "eval/stoi.h"
#include "eval/wav_io.h"
#include "eval/webrtc_denoiser.h"
#include "eval/xarphost_runner.h"

namespace fs = std::filesystem;

namespace {

const double kSnrs[] = {-5, 0, 5, 10, 15, 20};
const int kChannelCounts[] = {2, 3, 4, 6, 8};
const int32_t kRates[] = {16000, 48000};

enum class Processor { Xarphost, Speex, Rnnoise, WebRtc };

struct Method {
  std::string name;
  Processor processor = Processor::Xarphost;
  std::vector<std::string> xarphostArguments;  // for xarphost
  int webRtcLevel = 0;                         // for WebRTC
};

const char kSpeechName[] = "VoxClean --settings speech";

std::vector<Method> MakeMethods() {
  std::vector<Method> methods = {
      {"VoxClean defaults", Processor::Xarphost, {}},
      {kSpeechName, Processor::Xarphost, {"--settings", "speech"}},
      {"VoxClean --settings speech-strong", Processor::Xarphost, {"--settings", "speech-strong"}},
      {"SpeexDSP preprocessor", Processor::Speex, {}},
      {"RNNoise", Processor::Rnnoise, {}},
  };
  for (int level = 0; level < kWebRtcLevels; ++level)
    methods.push_back({std::string("WebRTC noise suppression, ") + WebRtcLevelName(level),
                       Processor::WebRtc,
                       {},
                       level});
  return methods;
}

const std::vector<Method> kMethods = MakeMethods();

// The delays of the yardsticks whose delay is measured on speech, in samples.
struct Delays {
  double rnnoise = 0;                             // at 48 kHz
  std::map<int32_t, std::vector<double>> webRtc;  // by rate, then level
};

// Changes against the noisy input, averaged over the channels of one file: over the whole
// recording (from the end of any leading silence), and from 1 s after that on (the effect's
// start-up over), and the noise removed in the pauses of the first second alone.
struct Scores {
  double siSdr = 0, segSnr = 0, pauseRemoved = 0, level = 0, stoi = 0;
  double siSdrLater = 0, stoiLater = 0, pauseLater = 0, pauseFirst = 0;
  double channelSeconds = 0, cpuSeconds = 0;
};

// The input's own figures, per channel, that the changes are taken against.
struct InputFigures {
  std::vector<double> siSdr, alpha, segSnr, stoi, siSdrLater, stoiLater;
};

struct CaseResult {
  MixPlan plan;
  std::vector<Scores> methods;  // in the order of kMethods
  double inputSiSdr = 0, inputStoi = 0;
  std::string error;
};

// Which recordings: all, the development half (even index) or the held-out half (odd).
enum class Half { All, Dev, HeldOut };

struct Options {
  std::string xarphost, corpus, work;
  RnnoiseProgram rnnoise;
  int files = 108, jobs = 0;
  uint64_t seed = 2026;
  bool keep = false;
  Half half = Half::All;
  std::vector<Method> tried;  // --try: only these xarphost methods
};

// The words of an argument string, split at blanks (a --try value).
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text + " ") {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(argument + " needs a value");
      return argv[++i];
    };
    if (argument == "--xarphost")
      options.xarphost = value();
    else if (argument == "--node")
      options.rnnoise.node = value();
    else if (argument == "--rnnoise")
      options.rnnoise.runner = value();
    else if (argument == "--corpus")
      options.corpus = value();
    else if (argument == "--work")
      options.work = value();
    else if (argument == "--files")
      options.files = std::stoi(value());
    else if (argument == "--jobs")
      options.jobs = std::stoi(value());
    else if (argument == "--seed")
      options.seed = std::stoull(value());
    else if (argument == "--keep")
      options.keep = true;
    else if (argument == "--half") {
      const std::string half = value();
      if (half != "dev" && half != "held-out")
        throw std::invalid_argument("--half takes dev or held-out, not " + half);
      options.half = half == "dev" ? Half::Dev : Half::HeldOut;
    } else if (argument == "--try") {
      const std::string text = value();
      options.tried.push_back({text, Processor::Xarphost, Words(text)});
    } else
      throw std::invalid_argument("unknown argument " + argument);
  }
  const bool yardsticks = options.tried.empty();
  if (options.xarphost.empty() || options.corpus.empty() || options.work.empty() ||
      (yardsticks && (options.rnnoise.node.empty() || options.rnnoise.runner.empty())))
    throw std::invalid_argument("--xarphost, --node, --rnnoise, --corpus and --work are needed");
  if (options.files < 1) throw std::invalid_argument("--files needs a positive number");
  if (options.jobs < 1) options.jobs = std::max(1u, std::thread::hardware_concurrency());
  return options;
}

std::vector<Utterance> LoadCorpus(const std::string& dir, int32_t rate) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".wav") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<Utterance> corpus;
  for (const fs::path& path : paths) {
    Audio audio = ReadWav(path.string());
    if (audio.sampleRate != rate || audio.channels.size() != 1)
      throw std::runtime_error(path.string() + ": expected mono at " + std::to_string(rate) +
                               " Hz");
    corpus.push_back({path.stem().string(), std::move(audio.channels[0])});
  }
  if (corpus.empty()) throw std::runtime_error(dir + ": no utterances");
  return corpus;
}

double Db(double ratio) {
  return 10.0 * std::log10(ratio);
}

// The samples of x from `from` on.
std::vector<double> From(const std::vector<double>& x, size_t from) {
  return std::vector<double>(x.begin() + static_cast<long>(std::min(from, x.size())), x.end());
}

// The pause mask over [from, to) only.
std::vector<uint8_t> PausesWithin(const std::vector<uint8_t>& pause, size_t from, size_t to) {
  std::vector<uint8_t> mask(pause.size(), 0);
  for (size_t i = from; i < std::min(to, pause.size()); ++i) mask[i] = pause[i];
  return mask;
}

// Where the figures "from 1 s" start: a second after the sound starts.
size_t LaterStart(const Mixture& mix) {
  return mix.soundStart + static_cast<size_t>(mix.plan.sampleRate);
}

InputFigures MeasureInput(const Mixture& mix) {
  InputFigures input;
  const int32_t rate = mix.plan.sampleRate;
  const size_t segment = static_cast<size_t>(0.02 * rate);
  const size_t later = LaterStart(mix);
  for (size_t c = 0; c < mix.clean.channels.size(); ++c) {
    const std::vector<double> clean = From(mix.clean.channels[c], mix.soundStart);
    const std::vector<double> noisy = From(mix.noisy.channels[c], mix.soundStart);
    double a = 0;
    input.siSdr.push_back(SiSdr(clean, noisy, &a));
    input.alpha.push_back(std::fabs(a));
    input.segSnr.push_back(SegmentalSnr(clean, noisy, segment));
    input.stoi.push_back(Stoi(clean, noisy, rate));
    const std::vector<double> cleanLater = From(mix.clean.channels[c], later);
    const std::vector<double> noisyLater = From(mix.noisy.channels[c], later);
    input.siSdrLater.push_back(SiSdr(cleanLater, noisyLater, nullptr));
    input.stoiLater.push_back(Stoi(cleanLater, noisyLater, rate));
  }
  return input;
}

Scores Measure(const Mixture& mix, const Audio& output, const InputFigures& input) {
  if (output.channels.size() != mix.clean.channels.size() || output.length() != mix.clean.length())
    throw std::runtime_error("output has " + std::to_string(output.channels.size()) +
                             " channels of " + std::to_string(output.length()) + " samples");
  Scores s;
  const int32_t rate = mix.plan.sampleRate;
  const size_t channels = output.channels.size();
  const size_t segment = static_cast<size_t>(0.02 * rate);
  const size_t later = LaterStart(mix);
  const std::vector<uint8_t> firstPauses = PausesWithin(mix.pause, mix.soundStart, later);
  const std::vector<uint8_t> laterPauses = PausesWithin(mix.pause, later, mix.pause.size());
  for (size_t c = 0; c < channels; ++c) {
    const std::vector<double> clean = From(mix.clean.channels[c], mix.soundStart);
    const std::vector<double> out = From(output.channels[c], mix.soundStart);
    const std::vector<double>& noisy = mix.noisy.channels[c];
    double alpha = 0;
    s.siSdr += SiSdr(clean, out, &alpha) - input.siSdr[c];
    s.level += 20.0 * std::log10(std::fabs(alpha) / input.alpha[c]);
    s.segSnr += SegmentalSnr(clean, out, segment) - input.segSnr[c];
    s.pauseRemoved +=
        Db(MaskedMeanSquare(noisy, mix.pause) / MaskedMeanSquare(output.channels[c], mix.pause));
    s.stoi += Stoi(clean, out, rate) - input.stoi[c];
    const std::vector<double> cleanLater = From(mix.clean.channels[c], later);
    const std::vector<double> outLater = From(output.channels[c], later);
    s.siSdrLater += SiSdr(cleanLater, outLater, nullptr) - input.siSdrLater[c];
    s.stoiLater += Stoi(cleanLater, outLater, rate) - input.stoiLater[c];
    s.pauseLater += Db(MaskedMeanSquare(noisy, laterPauses) /
                       MaskedMeanSquare(output.channels[c], laterPauses));
    s.pauseFirst += Db(MaskedMeanSquare(noisy, firstPauses) /
                       MaskedMeanSquare(output.channels[c], firstPauses));
  }
  for (double* figure : {&s.siSdr, &s.level, &s.segSnr, &s.pauseRemoved, &s.stoi, &s.siSdrLater,
                         &s.stoiLater, &s.pauseLater, &s.pauseFirst})
    *figure /= channels;
  s.channelSeconds = static_cast<double>(channels) * output.length() / rate;
  return s;
}

// The plan of recording `index`: the first 60 are the standard grid, covering each noise, SNR
// and rate once (a stride through it spreads the first few over it too); after them, two at a
// time (one for each half), recordings that start with speech, quiet ones, ones after digital
// silence and ones in low rumble (brown or car noise), each form over the noises, SNRs and rates
// in turn.
MixPlan PlanOf(int index) {
  MixPlan plan;
  if (index < 60) {
    const int cell = (index * 7) % 60;
    plan.noise = kNoiseKinds[cell % 5];
    plan.snrDb = kSnrs[(cell / 5) % 6];
    plan.sampleRate = kRates[(cell / 30) % 2];
    return plan;
  }
  const int j = index - 60, k = j / 8 * 2 + j % 2;
  plan.form = kRecordingForms[1 + j / 2 % 4];
  plan.sampleRate = kRates[(k + k / 5) % 2];
  plan.snrDb = kSnrs[(k * 5 + 1) % 6];
  plan.noise = kNoiseKinds[k % 5];
  if (plan.form == RecordingForm::LowRumble) {
    plan.noise = k % 2 == 0 ? NoiseKind::Brown : NoiseKind::Car;
    plan.snrDb = kSnrs[(k / 2) % 6];
    plan.sampleRate = kRates[(k / 6 + k) % 2];
  }
  return plan;
}

CaseResult RunCase(const Options& options, const std::vector<Method>& methods,
                   const std::map<int32_t, std::vector<Utterance>>& corpus, const Delays& delays,
                   int index) {
  CaseResult result;
  result.plan = PlanOf(index);
  MixPlan& plan = result.plan;
  RandomSource random(options.seed * 1000003 + index);
  plan.channels = kChannelCounts[random.Index(5)];
  const Mixture mix = MakeMixture(corpus.at(plan.sampleRate), plan, random);
  plan.snrDb = mix.plan.snrDb;  // a quiet recording's follows from its levels

  const fs::path dir = fs::path(options.work) / ("case" + std::to_string(index));
  fs::create_directories(dir);
  const std::string noisyPath = (dir / "noisy.wav").string();
  WriteWav(noisyPath, mix.noisy);
  if (options.keep) WriteWav((dir / "clean.wav").string(), mix.clean);

  const InputFigures input = MeasureInput(mix);
  for (int c = 0; c < plan.channels; ++c) {
    result.inputSiSdr += input.siSdr[c] / plan.channels;
    result.inputStoi += input.stoi[c] / plan.channels;
  }
  for (size_t m = 0; m < methods.size(); ++m) {
    const Method& method = methods[m];
    double cpu = 0;
    Audio output;
    const std::string outPath = (dir / ("out" + std::to_string(m) + ".wav")).string();
    switch (method.processor) {
      case Processor::Xarphost:
        output = RunXarphost(options.xarphost, noisyPath, outPath, method.xarphostArguments, &cpu);
        break;
      case Processor::Speex:
        output = SpeexDenoise(mix.noisy, &cpu);
        break;
      case Processor::Rnnoise:
        output = RnnoiseDenoise(options.rnnoise, mix.noisy, delays.rnnoise, dir.string(), &cpu);
        break;
      case Processor::WebRtc:
        output = WebRtcDenoise(mix.noisy, method.webRtcLevel,
                               delays.webRtc.at(plan.sampleRate)[method.webRtcLevel], &cpu);
        break;
    }
    if (options.keep && method.processor != Processor::Xarphost) WriteWav(outPath, output);
    Scores scores = Measure(mix, output, input);
    scores.cpuSeconds = cpu;
    result.methods.push_back(scores);
  }
  if (!options.keep) fs::remove_all(dir);
  return result;
}

std::string Fixed(double value, int decimals, bool sign = true) {
  char text[32];
  std::snprintf(text, sizeof text, sign ? "%+.*f" : "%.*f", decimals, value);
  return text;
}

std::string MachineLine() {
  std::string cpu = "unknown processor";
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("model name", 0) == 0) {
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  }
  utsname name{};
  uname(&name);
  return cpu + ", " + std::to_string(std::thread::hardware_concurrency()) + " threads, " +
         name.sysname + " " + name.release + " " + name.machine;
}

Scores MeanScores(const std::vector<CaseResult>& results, size_t m) {
  const size_t count = results.size();
  Scores mean;
  for (const CaseResult& r : results) {
    const Scores& s = r.methods[m];
    mean.siSdr += s.siSdr / count;
    mean.segSnr += s.segSnr / count;
    mean.stoi += s.stoi / count;
    mean.pauseRemoved += s.pauseRemoved / count;
    mean.level += s.level / count;
    mean.siSdrLater += s.siSdrLater / count;
    mean.stoiLater += s.stoiLater / count;
    mean.pauseLater += s.pauseLater / count;
    mean.pauseFirst += s.pauseFirst / count;
    mean.channelSeconds += s.channelSeconds;
    mean.cpuSeconds += s.cpuSeconds;
  }
  return mean;
}

size_t MethodIndex(const std::string& name) {
  for (size_t m = 0; m < kMethods.size(); ++m)
    if (kMethods[m].name == name) return m;
  throw std::logic_error("no method " + name);
}

// WebRTC's level in the main table: the strongest whose mean speech level is no lower than that
// of `speech`, so that it is not credited with noise removed by taking speech away; when every
// level loses more, the one that loses least.
size_t ChosenWebRtcMethod(const std::vector<Scores>& means) {
  const double ours = means[MethodIndex(kSpeechName)].level;
  size_t keeping = kMethods.size(), least = kMethods.size();
  for (size_t m = 0; m < kMethods.size(); ++m) {
    if (kMethods[m].processor != Processor::WebRtc) continue;
    if (means[m].level >= ours) keeping = m;
    if (least == kMethods.size() || means[m].level > means[least].level) least = m;
  }
  return keeping < kMethods.size() ? keeping : least;
}

// Whole recordings, then from 1 s on (SI-SDR, STOI, pauses), and the pauses of the first second.
void PrintRow(const std::string& name, const Scores& mean) {
  std::printf("| %s | %s dB | %s dB | %s dB | %s | %s | %s dB | %s dB | %s dB | %s dB | %.0f |\n",
              name.c_str(), Fixed(mean.siSdr, 1).c_str(), Fixed(mean.siSdrLater, 1).c_str(),
              Fixed(mean.segSnr, 1).c_str(), Fixed(mean.stoi, 3).c_str(),
              Fixed(mean.stoiLater, 3).c_str(), Fixed(mean.pauseRemoved, 1, false).c_str(),
              Fixed(mean.pauseLater, 1, false).c_str(), Fixed(mean.pauseFirst, 1, false).c_str(),
              Fixed(mean.level, 2).c_str(), mean.channelSeconds / mean.cpuSeconds);
}

void PrintHeader() {
  std::printf(
      "| Method | SI-SDR | from 1 s | seg. SNR | STOI | from 1 s | removed in pauses | from 1 s | "
      "first second | speech level | speed |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
}

// The recordings of one form.
std::vector<CaseResult> OfForm(const std::vector<CaseResult>& results, RecordingForm form) {
  std::vector<CaseResult> chosen;
  for (const CaseResult& r : results)
    if (r.plan.form == form) chosen.push_back(r);
  return chosen;
}

void PrintTables(const std::vector<CaseResult>& results, const Options& options,
                 const Delays& delays) {
  const size_t count = results.size();
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&now));
  std::printf("VoxClean evaluation, %s, on %s\n", date, MachineLine().c_str());
  double meanInput = 0, meanStoi = 0;
  for (const CaseResult& r : results)
    meanInput += r.inputSiSdr / count, meanStoi += r.inputStoi / count;
  std::printf(
      "%zu noisy recordings (16 and 48 kHz, 2 to 8 channels, -5 to 20 dB SNR, white, pink, "
      "brown, hum, fan and car noise; standard, speech first, quiet, silence first and low "
      "rumble; seed %llu%s); noisy input: mean SI-SDR %.1f dB, STOI %.3f.\n"
      "Mean change against the noisy input, over whole recordings and from 1 s after the sound "
      "starts; speed in channel-seconds of audio per CPU-second.\n\n",
      count, static_cast<unsigned long long>(options.seed),
      options.half == Half::Dev       ? ", development half"
      : options.half == Half::HeldOut ? ", held-out half"
                                      : "",
      meanInput, meanStoi);

  std::vector<Scores> means;
  for (size_t m = 0; m < kMethods.size(); ++m) means.push_back(MeanScores(results, m));
  const size_t webRtc = ChosenWebRtcMethod(means);
  // The main table: every method but the WebRTC levels not chosen.
  std::vector<size_t> shown;
  for (size_t m = 0; m < kMethods.size(); ++m)
    if (kMethods[m].processor != Processor::WebRtc || m == webRtc) shown.push_back(m);
  PrintHeader();
  for (size_t m : shown) PrintRow(kMethods[m].name, means[m]);

  std::printf(
      "\nWebRTC noise suppression by level (the main table shows the strongest whose speech "
      "level is no lower than that of `--settings speech`, %s dB; %s):\n\n",
      Fixed(means[MethodIndex(kSpeechName)].level, 2).c_str(),
      means[webRtc].level >= means[MethodIndex(kSpeechName)].level
          ? "this one keeps it"
          : "every level loses more, so the one that loses least");
  PrintHeader();
  for (size_t m = 0; m < kMethods.size(); ++m)
    if (kMethods[m].processor == Processor::WebRtc) PrintRow(kMethods[m].name, means[m]);

  // Each form of recording on its own.
  for (RecordingForm form : kRecordingForms) {
    const std::vector<CaseResult> ofForm = OfForm(results, form);
    if (ofForm.empty()) continue;
    std::printf("\n%s recordings (%zu):\n\n", FormName(form), ofForm.size());
    PrintHeader();
    for (size_t m : shown) PrintRow(kMethods[m].name, MeanScores(ofForm, m));
  }

  std::printf("\nDelays removed: RNNoise %.2f samples at 48 kHz; WebRTC", delays.rnnoise);
  for (const auto& [rate, levels] : delays.webRtc) {
    std::printf("%s at %d Hz", rate == delays.webRtc.begin()->first ? "" : ";", rate);
    for (size_t level = 0; level < levels.size(); ++level)
      std::printf("%s %.2f", level == 0 ? "" : ",", levels[level]);
  }
  std::printf(" samples (low to very high); SpeexDSP one 20 ms frame.\n");

  // SI-SDR change by input SNR and by noise kind.
  auto breakdown = [&](const char* title, const std::vector<std::string>& columns, auto columnOf) {
    std::printf("\nSI-SDR change (dB) by %s:\n\n| Method |", title);
    for (const std::string& column : columns) std::printf(" %s |", column.c_str());
    std::printf("\n|---|");
    for (size_t i = 0; i < columns.size(); ++i) std::printf("---|");
    std::printf("\n");
    for (size_t m : shown) {
      std::printf("| %s |", kMethods[m].name.c_str());
      for (size_t column = 0; column < columns.size(); ++column) {
        double sum = 0;
        int n = 0;
        // The standard recordings and those in low rumble, whose SNRs are on the grid.
        for (const CaseResult& r : results)
          if ((r.plan.form == RecordingForm::Standard || r.plan.form == RecordingForm::LowRumble) &&
              columnOf(r) == column)
            sum += r.methods[m].siSdr, ++n;
        std::printf(" %s |", n > 0 ? Fixed(sum / n, 1).c_str() : "-");
      }
      std::printf("\n");
    }
  };
  std::vector<std::string> snrColumns;
  for (double snr : kSnrs) snrColumns.push_back(Fixed(snr, 0, false) + " dB");
  breakdown("input SNR (standard and low-rumble recordings)", snrColumns, [](const CaseResult& r) {
    return static_cast<size_t>(std::find(std::begin(kSnrs), std::end(kSnrs), r.plan.snrDb) -
                               std::begin(kSnrs));
  });
  std::vector<std::string> noiseColumns;
  for (NoiseKind kind : kNoiseKinds) noiseColumns.push_back(NoiseName(kind));
  noiseColumns.push_back(NoiseName(NoiseKind::Car));
  breakdown("noise (standard and low-rumble recordings)", noiseColumns, [](const CaseResult& r) {
    if (r.plan.noise == NoiseKind::Car) return std::size(kNoiseKinds);
    return static_cast<size_t>(
        std::find(std::begin(kNoiseKinds), std::end(kNoiseKinds), r.plan.noise) -
        std::begin(kNoiseKinds));
  });
}

// One line per tried method, for a search: the method, then the mean SI-SDR, SI-SDR from 1 s,
// STOI, STOI from 1 s, removed in pauses, removed in the pauses of the first second, speech
// level, and the SI-SDR of each form of recording, tab-separated.
void PrintTried(const std::vector<CaseResult>& results, const std::vector<Method>& methods) {
  for (size_t m = 0; m < methods.size(); ++m) {
    const Scores mean = MeanScores(results, m);
    std::printf("%s\t%.3f\t%.3f\t%.4f\t%.4f\t%.2f\t%.2f\t%.3f", methods[m].name.c_str(), mean.siSdr,
                mean.siSdrLater, mean.stoi, mean.stoiLater, mean.pauseRemoved, mean.pauseFirst,
                mean.level);
    for (RecordingForm form : kRecordingForms)
      std::printf("\t%.3f", MeanScores(OfForm(results, form), m).siSdr);
    std::printf("\n");
  }
}

// The delays of RNNoise and of WebRTC at each rate and level, measured on a probe of speech from
// the corpus. RNNoise's frame structure delays by one frame of 480 samples (its input filter may
// move the measured figure by a fraction of a sample): anything further off means the runner is
// wrong.
Delays MeasureDelays(const Options& options,
                     const std::map<int32_t, std::vector<Utterance>>& corpus) {
  Delays delays;
  const size_t maxLag = 2048;
  std::vector<double> probe = DelayProbe(corpus.at(kRnnoiseRate), kRnnoiseRate);
  std::vector<double> padded = probe;
  padded.resize(probe.size() + maxLag, 0.0);
  const fs::path dir = fs::path(options.work) / "delay";
  fs::create_directories(dir);
  delays.rnnoise =
      MeasureDelay(probe, RunRnnoise(options.rnnoise, {padded}, dir.string(), nullptr)[0], maxLag);
  fs::remove_all(dir);
  if (std::fabs(delays.rnnoise - 480) > 0.5)
    throw std::runtime_error("RNNoise's delay measured " + std::to_string(delays.rnnoise) +
                             " samples, not its frame of 480");
  for (const auto& [rate, utterances] : corpus) {
    probe = DelayProbe(utterances, rate);
    for (int level = 0; level < kWebRtcLevels; ++level)
      delays.webRtc[rate].push_back(
          MeasureDelay(probe, WebRtcChannel(probe, rate, level, maxLag), maxLag));
  }
  return delays;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--check") {
    const int failed = RunSelfCheck();
    std::printf("%s\n",
                failed == 0 ? "voxclean_eval: every check passed" : "voxclean_eval: checks failed");
    return failed == 0 ? 0 : 1;
  }
  Options options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr,
                 "voxclean_eval: %s\nusage: voxclean_eval --xarphost PATH --node PATH --rnnoise "
                 "RUNNER --corpus DIR --work DIR [--files N] [--jobs N] [--seed S] [--keep] "
                 "[--half dev|held-out] [--try \"ARGUMENTS\"]...\n",
                 error.what());
    return 2;
  }
  try {
    if (RunSelfCheck() != 0) {
      std::fprintf(stderr, "voxclean_eval: the measures failed their checks; no evaluation\n");
      return 1;
    }
    std::map<int32_t, std::vector<Utterance>> corpus;
    for (int32_t rate : kRates)
      corpus[rate] = LoadCorpus((fs::path(options.corpus) / std::to_string(rate)).string(), rate);
    for (int32_t rate : kRates)
      std::fprintf(stderr, "SpeexDSP preprocessor delay at %d Hz: %zu samples\n", rate,
                   SpeexDelay(rate));
    fs::create_directories(options.work);
    const bool tried = !options.tried.empty();
    const std::vector<Method>& methods = tried ? options.tried : kMethods;
    const Delays delays = tried ? Delays{} : MeasureDelays(options, corpus);

    // The recordings of the half asked for.
    std::vector<int> indices;
    for (int i = 0; i < options.files; ++i)
      if (options.half == Half::All || (i % 2 == 0) == (options.half == Half::Dev))
        indices.push_back(i);
    const int count = static_cast<int>(indices.size());
    std::vector<CaseResult> results(count);
    std::atomic<int> next{0}, done{0};
    std::mutex printing;
    auto worker = [&]() {
      for (int n = next++; n < count; n = next++) {
        try {
          results[n] = RunCase(options, methods, corpus, delays, indices[n]);
        } catch (const std::exception& error) {
          results[n].error = error.what();
        }
        if (tried) continue;
        std::lock_guard<std::mutex> lock(printing);
        const MixPlan& s = results[n].plan;
        std::fprintf(stderr, "[%d/%d] %d Hz, %d channels, %s, %s noise at %+.0f dB%s%s\n", ++done,
                     count, s.sampleRate, s.channels, FormName(s.form), NoiseName(s.noise), s.snrDb,
                     results[n].error.empty() ? "" : ": ", results[n].error.c_str());
      }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < std::min(options.jobs, count); ++t) pool.emplace_back(worker);
    for (std::thread& thread : pool) thread.join();

    for (const CaseResult& r : results) {
      if (!r.error.empty()) {
        std::fprintf(stderr, "voxclean_eval: a recording failed: %s\n", r.error.c_str());
        return 1;
      }
    }
    if (tried) {
      PrintTried(results, methods);
    } else {
      PrintTables(results, options, delays);
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "voxclean_eval: %s\n", error.what());
    return 1;
  }
}
