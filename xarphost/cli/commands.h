// The commands of the xarphost program. Each takes the arguments after its name and returns the
// process exit code: 0 on success, 1 when some file of a batch failed, 2 for a usage error or a
// failure that stopped the command. Messages go to standard error.
#pragma once

#include <string>
#include <vector>

int RunInfoCommand(const std::vector<std::string>& arguments);
int RunProcessCommand(const std::vector<std::string>& arguments);
int RunStateCommand(const std::vector<std::string>& arguments);
int RunSettingsCommand(const std::vector<std::string>& arguments);

// Exit codes.
constexpr int kExitSuccess = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitError = 2;
