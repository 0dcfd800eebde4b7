// snr_meter: how far recordings are from the clean speech that was mixed into them, per channel.
// The SNR of a channel y against its clean speech s is 10 log10(|a s|^2 / |y - a s|^2) with
// a = <y, s> / <s, s>: the least-squares scale a takes the output gain out of the measure, so a
// louder or quieter output scores the same. The files must line up sample for sample (xarphost
// process --align removes the effect's latency).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/audio_buffer.h"

namespace {

const char kUsage[] =
    "usage: snr_meter CLEAN NOISY [DENOISED...]\n"
    "Prints the SNR of each file against CLEAN per channel and its mean over the channels, and\n"
    "for each DENOISED file the change against NOISY.\n";

std::vector<double> ChannelSnrs(const AudioBuffer& clean, const AudioBuffer& audio) {
  std::vector<double> snrs;
  for (int32_t channel = 0; channel < clean.channels; ++channel) {
    double ss = 0.0, ys = 0.0;
    for (int64_t t = 0; t < clean.frames(); ++t) {
      ss += clean.at(t, channel) * clean.at(t, channel);
      ys += audio.at(t, channel) * clean.at(t, channel);
    }
    const double scale = ss > 0.0 ? ys / ss : 0.0;
    double error = 0.0;
    for (int64_t t = 0; t < clean.frames(); ++t) {
      const double e = audio.at(t, channel) - scale * clean.at(t, channel);
      error += e * e;
    }
    snrs.push_back(10.0 * std::log10(scale * scale * ss / std::fmax(error, 1e-300)));
  }
  return snrs;
}

double Mean(const std::vector<double>& values) {
  double sum = 0.0;
  for (double value : values) sum += value;
  return sum / double(values.size());
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void PrintRow(const std::string& name, const std::vector<double>& snrs, const char* change) {
  std::printf("  %-28s", name.c_str());
  for (double snr : snrs) std::printf(" %7.2f", snr);
  std::printf(" %7.2f  %s\n", Mean(snrs), change);
}

int Run(const std::vector<std::string>& paths) {
  const AudioBuffer clean = ReadAudioFile(paths[0]);
  std::vector<AudioBuffer> files;
  for (size_t i = 1; i < paths.size(); ++i) {
    files.push_back(ReadAudioFile(paths[i]));
    RequireSameShape(clean, paths[0], files.back(), paths[i]);
  }
  std::printf(
      "SNR against the clean speech in dB (output gain removed by a least-squares scale):\n");
  std::printf("  %-28s", "file");
  for (int32_t channel = 0; channel < clean.channels; ++channel)
    std::printf("    ch %d", channel + 1);
  std::printf("    mean  improvement\n");
  const std::vector<double> noisy = ChannelSnrs(clean, files[0]);
  PrintRow(BaseName(paths[1]), noisy, "");
  for (size_t i = 1; i < files.size(); ++i) {
    const std::vector<double> snrs = ChannelSnrs(clean, files[i]);
    std::vector<double> changes;
    for (size_t c = 0; c < snrs.size(); ++c) changes.push_back(snrs[c] - noisy[c]);
    char change[160];
    std::snprintf(change, sizeof change, "%+.2f dB (channels %+.2f to %+.2f)", Mean(changes),
                  *std::min_element(changes.begin(), changes.end()),
                  *std::max_element(changes.begin(), changes.end()));
    PrintRow(BaseName(paths[i + 1]), snrs, change);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> paths(argv + 1, argv + argc);
  if (paths.size() == 1 && (paths[0] == "--help" || paths[0] == "-h")) {
    std::printf("%s", kUsage);
    return 0;
  }
  if (paths.size() < 2) {
    std::fprintf(stderr, "snr_meter: needs CLEAN and NOISY\n%s", kUsage);
    return 2;
  }
  try {
    return Run(paths);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "snr_meter: %s\n", error.what());
    return 2;
  }
}
