// xarphost settings: the named settings sets with their control values.
#include <cstdio>

#include "xarphost/cli/commands.h"
#include "xarphost/settings_sets.h"

int RunSettingsCommand(const std::vector<std::string>& arguments) {
  if (!arguments.empty() && arguments[0] != "--help" && arguments[0] != "-h") {
    std::fprintf(stderr, "xarphost settings: takes no arguments\nusage: xarphost settings\n");
    return kExitError;
  }
  std::printf("%s", DescribeSettingsSets().c_str());
  return kExitSuccess;
}
