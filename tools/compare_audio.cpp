// compare_audio: how far one rendering of a recording is from another, for checking that the
// builds of the effect give the same result. Prints the largest absolute difference (relative to
// full scale, 1.0) with where it occurs, and the SNR of the difference (reference power over
// difference power, all channels); exits 1 when a limit given is exceeded.
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/audio_buffer.h"

namespace {

const char kUsage[] =
    "usage: compare_audio REFERENCE OTHER [--max-diff X] [--min-snr DB]\n"
    "  --max-diff X   fail when any sample differs by more than X (full scale is 1; NaN fails)\n"
    "  --min-snr DB   fail when the SNR of the difference is below DB\n"
    "Exit code: 0 within the limits, 1 outside them, 2 on an error.\n";

int Run(const std::vector<std::string>& arguments) {
  std::vector<std::string> paths;
  double maxDiffLimit = INFINITY, minSnrLimit = -INFINITY;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--max-diff" || argument == "--min-snr") {
      if (i + 1 >= arguments.size()) throw std::runtime_error(argument + " needs a value");
      const double value = ParseNumber(argument, arguments[++i]);
      (argument == "--max-diff" ? maxDiffLimit : minSnrLimit) = value;
    } else {
      paths.push_back(argument);
    }
  }
  if (paths.size() != 2) throw std::runtime_error("needs REFERENCE and OTHER");
  const AudioBuffer reference = ReadAudioFile(paths[0]);
  const AudioBuffer other = ReadAudioFile(paths[1]);
  RequireSameShape(reference, paths[0], other, paths[1]);

  double maxDiff = 0.0, referencePower = 0.0, differencePower = 0.0;
  size_t where = 0, differing = 0;
  for (size_t i = 0; i < reference.samples.size(); ++i) {
    const double difference = other.samples[i] - reference.samples[i];
    if (!(difference == 0.0)) ++differing;
    // NaN counts as the largest difference there is.
    if (!(std::fabs(difference) <= maxDiff)) {
      maxDiff = std::isnan(difference) ? INFINITY : std::fabs(difference);
      where = i;
    }
    referencePower += reference.samples[i] * reference.samples[i];
    differencePower += difference * difference;
  }
  const double snr = differencePower > 0.0 ? 10.0 * std::log10(referencePower / differencePower)
                     : std::isnan(differencePower) ? -INFINITY
                                                   : INFINITY;
  std::printf("%s vs %s: max |difference| %.3g of full scale", paths[1].c_str(), paths[0].c_str(),
              maxDiff);
  if (maxDiff > 0.0) {
    std::printf(" (frame %zu, channel %zu)", where / size_t(reference.channels),
                where % size_t(reference.channels) + 1);
  }
  std::printf(", SNR of the difference %.1f dB, %zu of %zu samples differ\n", snr, differing,
              reference.samples.size());
  const bool within = maxDiff <= maxDiffLimit && snr >= minSnrLimit;
  if (!within) {
    std::printf("outside the limits (max |difference| %.3g, SNR of the difference %.1f dB)\n",
                maxDiffLimit, minSnrLimit);
  }
  return within ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::printf("%s", kUsage);
    return 0;
  }
  try {
    return Run(arguments);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "compare_audio: %s\n%s", error.what(), kUsage);
    return 2;
  }
}
