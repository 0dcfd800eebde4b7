// xarphost: the stand-in host's command-line program.
#include <cstdio>
#include <string>
#include <vector>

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
    "Run 'xarphost process --help' for the processing options.\n";

}  // namespace

int main(int argc, char** argv) {
  OpenStandardStreams();
  if (argc < 2) {
    std::fprintf(stderr, "%s", kUsage);
    return kExitError;
  }
  const std::vector<std::string> all = ProgramArguments(argc, argv);
  const std::string command = all[1];
  const std::vector<std::string> arguments(all.begin() + 2, all.end());
  if (command == "info") return RunInfoCommand(arguments);
  if (command == "process") return RunProcessCommand(arguments);
  if (command == "state") return RunStateCommand(arguments);
  if (command == "settings") return RunSettingsCommand(arguments);
  if (command == "--help" || command == "-h" || command == "help") {
    std::printf("%s", kUsage);
    return kExitSuccess;
  }
  std::fprintf(stderr, "xarphost: unknown command '%s'\n%s", command.c_str(), kUsage);
  return kExitError;
}
