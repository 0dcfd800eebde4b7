// The files that one run of xarphost process writes, checked before any audio is processed: no
// file written may be a file read (named, through a link, or as what standard input or output
// is), and no two files written may be one file (names that differ only in case are one file
// where the file system ignores case). A state file saved over the state file loaded is allowed:
// it is read whole before anything is written, and updating a project in place is its use.
#pragma once

#include <string>
#include <vector>

struct RunFileNames {
  std::vector<std::string> inputs;   // "-": standard input
  std::vector<std::string> outputs;  // one per input; "-": standard output
  std::string saveStatePath;         // empty for none
  std::string loadStatePath;         // empty for none
  std::string jsonPath;              // the summary's file, "-": standard output; empty for none
};

// Throws std::runtime_error naming both files of the first conflict found.
void CheckOutputConflicts(const RunFileNames& files);
