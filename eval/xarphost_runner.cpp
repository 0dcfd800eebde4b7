/*
 * Builds the argument list for one xarphost run, waits for its processor time from RunProgram and
 * reads the resulting file back, with the caller's extra arguments placed last.
 */
#include "eval/xarphost_runner.h"

#include <stdexcept>

#include "eval/child_process.h"

Audio RunXarphost(const std::string& xarphost, const std::string& input, const std::string& output,
                  const std::vector<std::string>& extra, double* cpuSeconds) {
  std::vector<std::string> arguments = {xarphost,  "process",  input,  output,
                                        "--align", "--format", "float"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  // xarphost's messages go to a file beside the output, shown when it fails.
  double cpu = 0;
  try {
    cpu = RunProgram(arguments, output + ".log");
  } catch (const std::runtime_error& error) {
    // Adds the input's name, so a failure among many files can be traced.
    throw std::runtime_error("on " + input + ": " + error.what());
  }
  if (cpuSeconds != nullptr) *cpuSeconds = cpu;
  return ReadWav(output);
}
