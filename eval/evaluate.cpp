// The evaluation: noisy multichannel recordings made from real recorded speech, denoised with
// the effect's defaults and each named settings set through the built xarphost, and with three
// yardsticks: SpeexDSP's preprocessor, RNNoise (run by node) and WebRTC's noise suppression at
// each of its levels; prints the mean change of each measure against the noisy input.
//
// usage: voxclean_eval --xarphost PATH --node PATH --rnnoise RUNNER --corpus DIR --work DIR
//                      [--files N] [--jobs N] [--seed S] [--keep]
//        voxclean_eval --check      (only the checks of the measures, run before every evaluation)
// DIR holds 16000/*.wav and 48000/*.wav: mono clean utterances at each rate.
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

// Changes against the noisy input, averaged over the channels of one file.
struct Scores {
  double siSdr = 0, segSnr = 0, pauseRemoved = 0, level = 0, stoi = 0;
  double channelSeconds = 0, cpuSeconds = 0;
};

struct CaseResult {
  MixPlan plan;
  std::vector<Scores> methods;  // in the order of kMethods
  double inputSiSdr = 0, inputStoi = 0;
  std::string error;
};

struct Options {
  std::string xarphost, corpus, work;
  RnnoiseProgram rnnoise;
  int files = 60, jobs = 0;
  uint64_t seed = 2026;
  bool keep = false;
};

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
    else
      throw std::invalid_argument("unknown argument " + argument);
  }
  if (options.xarphost.empty() || options.rnnoise.node.empty() || options.rnnoise.runner.empty() ||
      options.corpus.empty() || options.work.empty())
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

Scores Measure(const Mixture& mix, const Audio& output, const std::vector<double>& inputSiSdr,
               const std::vector<double>& inputAlpha, const std::vector<double>& inputSegSnr,
               const std::vector<double>& inputStoi) {
  if (output.channels.size() != mix.clean.channels.size() || output.length() != mix.clean.length())
    throw std::runtime_error("output has " + std::to_string(output.channels.size()) +
                             " channels of " + std::to_string(output.length()) + " samples");
  Scores s;
  const size_t channels = output.channels.size();
  const size_t segment = static_cast<size_t>(0.02 * mix.plan.sampleRate);
  for (size_t c = 0; c < channels; ++c) {
    const std::vector<double>& clean = mix.clean.channels[c];
    const std::vector<double>& out = output.channels[c];
    double alpha = 0;
    s.siSdr += SiSdr(clean, out, &alpha) - inputSiSdr[c];
    s.level += 20.0 * std::log10(std::fabs(alpha) / inputAlpha[c]);
    s.segSnr += SegmentalSnr(clean, out, segment) - inputSegSnr[c];
    s.pauseRemoved +=
        Db(MaskedMeanSquare(mix.noisy.channels[c], mix.pause) / MaskedMeanSquare(out, mix.pause));
    s.stoi += Stoi(clean, out, mix.plan.sampleRate) - inputStoi[c];
  }
  s.siSdr /= channels;
  s.level /= channels;
  s.segSnr /= channels;
  s.pauseRemoved /= channels;
  s.stoi /= channels;
  s.channelSeconds = static_cast<double>(channels) * output.length() / mix.plan.sampleRate;
  return s;
}

CaseResult RunCase(const Options& options, const std::map<int32_t, std::vector<Utterance>>& corpus,
                   const Delays& delays, int index) {
  CaseResult result;
  MixPlan& plan = result.plan;
  // Every 60 recordings cover each noise, SNR and rate once; a stride through that grid spreads
  // the first few of them over it too.
  const int cell = (index * 7) % 60;
  plan.noise = kNoiseKinds[cell % 5];
  plan.snrDb = kSnrs[(cell / 5) % 6];
  plan.sampleRate = kRates[(cell / 30) % 2];
  RandomSource random(options.seed * 1000003 + index);
  plan.channels = kChannelCounts[random.Index(5)];
  const Mixture mix = MakeMixture(corpus.at(plan.sampleRate), plan, random);

  const fs::path dir = fs::path(options.work) / ("case" + std::to_string(index));
  fs::create_directories(dir);
  const std::string noisyPath = (dir / "noisy.wav").string();
  WriteWav(noisyPath, mix.noisy);
  if (options.keep) WriteWav((dir / "clean.wav").string(), mix.clean);

  std::vector<double> siSdr, alpha, segSnr, stoi;
  const size_t segment = static_cast<size_t>(0.02 * plan.sampleRate);
  for (int c = 0; c < plan.channels; ++c) {
    double a = 0;
    siSdr.push_back(SiSdr(mix.clean.channels[c], mix.noisy.channels[c], &a));
    alpha.push_back(std::fabs(a));
    segSnr.push_back(SegmentalSnr(mix.clean.channels[c], mix.noisy.channels[c], segment));
    stoi.push_back(Stoi(mix.clean.channels[c], mix.noisy.channels[c], plan.sampleRate));
    result.inputSiSdr += siSdr.back() / plan.channels;
    result.inputStoi += stoi.back() / plan.channels;
  }
  for (size_t m = 0; m < kMethods.size(); ++m) {
    const Method& method = kMethods[m];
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
    Scores scores = Measure(mix, output, siSdr, alpha, segSnr, stoi);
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

void PrintRow(const std::string& name, const Scores& mean) {
  std::printf("| %s | %s dB | %s dB | %s | %s dB | %s dB | %.0f |\n", name.c_str(),
              Fixed(mean.siSdr, 1).c_str(), Fixed(mean.segSnr, 1).c_str(),
              Fixed(mean.stoi, 3).c_str(), Fixed(mean.pauseRemoved, 1, false).c_str(),
              Fixed(mean.level, 2).c_str(), mean.channelSeconds / mean.cpuSeconds);
}

void PrintHeader() {
  std::printf("| Method | SI-SDR | seg. SNR | STOI | removed in pauses | speech level | speed |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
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
      "brown, hum and fan noise; seed %llu); noisy input: mean SI-SDR %.1f dB, STOI %.3f.\n"
      "Mean change against the noisy input; speed in channel-seconds of audio per CPU-second.\n\n",
      count, static_cast<unsigned long long>(options.seed), meanInput, meanStoi);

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
        for (const CaseResult& r : results)
          if (columnOf(r) == column) sum += r.methods[m].siSdr, ++n;
        std::printf(" %s |", n > 0 ? Fixed(sum / n, 1).c_str() : "-");
      }
      std::printf("\n");
    }
  };
  std::vector<std::string> snrColumns;
  for (double snr : kSnrs) snrColumns.push_back(Fixed(snr, 0, false) + " dB");
  breakdown("input SNR", snrColumns, [](const CaseResult& r) {
    return static_cast<size_t>(std::find(std::begin(kSnrs), std::end(kSnrs), r.plan.snrDb) -
                               std::begin(kSnrs));
  });
  std::vector<std::string> noiseColumns;
  for (NoiseKind kind : kNoiseKinds) noiseColumns.push_back(NoiseName(kind));
  breakdown("noise", noiseColumns, [](const CaseResult& r) {
    return static_cast<size_t>(
        std::find(std::begin(kNoiseKinds), std::end(kNoiseKinds), r.plan.noise) -
        std::begin(kNoiseKinds));
  });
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
                 "RUNNER --corpus DIR --work DIR [--files N] [--jobs N] [--seed S] [--keep]\n",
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
    const Delays delays = MeasureDelays(options, corpus);

    std::vector<CaseResult> results(options.files);
    std::atomic<int> next{0}, done{0};
    std::mutex printing;
    auto worker = [&]() {
      for (int i = next++; i < options.files; i = next++) {
        try {
          results[i] = RunCase(options, corpus, delays, i);
        } catch (const std::exception& error) {
          results[i].error = error.what();
        }
        std::lock_guard<std::mutex> lock(printing);
        const MixPlan& s = results[i].plan;
        std::fprintf(stderr, "[%d/%d] %d Hz, %d channels, %s noise at %+.0f dB%s%s\n", ++done,
                     options.files, s.sampleRate, s.channels, NoiseName(s.noise), s.snrDb,
                     results[i].error.empty() ? "" : ": ", results[i].error.c_str());
      }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < std::min(options.jobs, options.files); ++t) pool.emplace_back(worker);
    for (std::thread& thread : pool) thread.join();

    for (const CaseResult& r : results) {
      if (!r.error.empty()) {
        std::fprintf(stderr, "voxclean_eval: a recording failed: %s\n", r.error.c_str());
        return 1;
      }
    }
    PrintTables(results, options, delays);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "voxclean_eval: %s\n", error.what());
    return 1;
  }
}
