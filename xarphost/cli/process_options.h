// The command line of xarphost process.
#pragma once

#include <string>
#include <vector>

#include "xarphost/hosting/file_processing.h"

// How much a run tells on standard error besides its errors.
enum class Verbosity { Quiet, Normal, Verbose };

struct ProcessOptions {
  std::vector<std::string> inputs;  // files and folders as given (wildcards expanded on Windows)
  std::string output;               // the output file with one input; empty with --out-dir
  std::string outDir;
  bool recursive = false;  // -r: folders with their subfolders
  // The container of the outputs whose input's container xarphost does not write.
  Container outFormat = Container::Wav;
  int jobs = 1;
  std::string jsonPath;  // --json FILE, "-" for standard output, empty for none
  Verbosity verbosity = Verbosity::Normal;
  bool verboseGiven = false;
  std::string plugin;  // empty: the library beside the executable
  std::string loadStatePath;
  ProcessRequest request;
};

extern const char kProcessUsage[];

// Parses the arguments after "process". Throws std::invalid_argument with a message for the
// user. The state file is not read here; on Windows, wildcards in the file arguments are
// expanded (ExpandWildcards).
ProcessOptions ParseProcessOptions(const std::vector<std::string>& arguments);

// The message for a folder given where one input file belongs (no --out-dir).
std::string FolderWithoutOutDirMessage(const std::string& folder);
