// Runs the built xarphost on one file, as a user would from the shell (but without a shell:
// the arguments go to the program as they are), and measures the processor time it took.
#pragma once

#include <string>
#include <vector>

#include "eval/wav_io.h"

// xarphost process IN OUT --align --format float EXTRA...; returns OUT as read back. Throws
// std::runtime_error with xarphost's messages when it fails. cpuSeconds receives the user and
// system time of the child process (library loading and file input and output included).
Audio RunXarphost(const std::string& xarphost, const std::string& input, const std::string& output,
                  const std::vector<std::string>& extra, double* cpuSeconds);
