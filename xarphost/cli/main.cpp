// xarphost: the stand-in host's command-line program.
#include <cstdio>
#include <string>
#include <vector>

#include "xarphost/audio/audio_file.h"
#include "xarphost/audio/sndfile_audio.h"
#include "xarphost/cli/commands.h"
#include "xarphost/file_safety/native_file.h"
#include "xarphost/file_safety/standard_streams.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  xarphost info [--rate R] [--frame H] [--sample-type T] [PLUGIN]\n"
    "  xarphost process IN OUT [options]\n"
    "  xarphost process IN... --out-dir DIR [--jobs N] [options]\n"
    "  xarphost state FILE\n"
    "  xarphost settings\n"
    "  xarphost --version\n"
    "Run 'xarphost process --help' for the processing options.\n";

// The version, the build, and the audio formats it reads and writes.
void PrintVersion() {
  std::printf("xarphost %s (VoxClean stand-in host), %s build\n", XARPHOST_VERSION, XARPHOST_BUILD);
  std::printf("reads: %s\n", ReadableFormatsText().c_str());
#if VOXCLEAN_HAVE_SNDFILE
  // The list can be empty, and then its line is left out rather than printed without names.
  const std::string names = SndfileFormatNames();
  if (!names.empty()) std::printf("  libsndfile's formats: %s\n", names.c_str());
#endif
  std::printf("writes: %s\n", CanWrite(Container::Flac) ? "WAV, FLAC" : "WAV");
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before every use of the standard streams in main, the usage message below included.
  OpenStandardStreams();
  // Besides reporting a missing command, this check is what all[1] and all.begin() + 2 below rely
  // on. The usage goes to standard error with an error code here, while --help prints the same
  // text to standard output and succeeds.
  if (argc < 2) {
    std::fprintf(stderr, "%s", kUsage);
    return kExitError;
  }
  const std::vector<std::string> all = ProgramArguments(argc, argv);
  const std::string command = all[1];
  // With the command alone this is empty, and each command decides for itself whether that is
  // acceptable.
  const std::vector<std::string> arguments(all.begin() + 2, all.end());
  // Names are compared exactly, case included, so "Info" ends up at the unknown command message.
  if (command == "info") return RunInfoCommand(arguments);
  if (command == "process") return RunProcessCommand(arguments);
  if (command == "state") return RunStateCommand(arguments);
  if (command == "settings") return RunSettingsCommand(arguments);
  if (command == "--version" || command == "version") {
    PrintVersion();
    return kExitSuccess;
  }
  if (command == "--help" || command == "-h" || command == "help") {
    std::printf("%s", kUsage);
    return kExitSuccess;
  }
  std::fprintf(stderr, "xarphost: unknown command '%s'\n%s", command.c_str(), kUsage);
  return kExitError;
}
