// The command line of xarphost process.
#pragma once

#include <string>
#include <vector>

#include "xarphost/hosting/file_processing.h"

struct ProcessOptions {
  std::vector<std::string> inputs;
  std::string output;  // the output file with one input; empty with --out-dir
  std::string outDir;
  int jobs = 1;
  bool json = false;
  std::string plugin;  // empty: the library beside the executable
  std::string loadStatePath;
  ProcessRequest request;
};

extern const char kProcessUsage[];

// Parses the arguments after "process". Throws std::invalid_argument with a message for the
// user. The state file is not read here.
ProcessOptions ParseProcessOptions(const std::vector<std::string>& arguments);

// The output path of each input: OUT, or DIR/<input's file name> with --out-dir. Whether two of
// them, or an output and an input, are one file is checked by CheckOutputConflicts.
std::vector<std::string> OutputPaths(const ProcessOptions& options);
