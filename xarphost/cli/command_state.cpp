// xarphost state FILE: the three presets of a saved state and which one is active.
#include <cstdio>
#include <stdexcept>

#include "xarphost/cli/commands.h"
#include "xarphost/hosting/state_file.h"

int RunStateCommand(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1 || arguments[0].empty() || arguments[0][0] == '-') {
    std::fprintf(stderr, "usage: xarphost state FILE\n");
    return kExitError;
  }
  try {
    const std::vector<std::vector<uint8_t>> blocks = ReadVoxCleanStateFile(arguments[0]);
    std::printf("%s", DescribeState(blocks).c_str());
    return kExitSuccess;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "xarphost state: %s\n", error.what());
    return kExitError;
  }
}
