// What one xarphost process run reads and writes, decided before anything is processed: the
// inputs given, folders expanded into their audio files, each with its output. With --out-dir a
// folder's files keep their places below it (DIR mirrors the folder's tree), a file given by
// name goes to DIR under its name, and an output takes its input's container where xarphost
// writes it, else --out-format's with the extension to match.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xarphost/cli/process_options.h"

struct PlannedFile {
  std::string input;
  std::string output;
  uint64_t bytes = 0;    // the input's size, for the time left (0 for a stream)
  bool skipped = false;  // --no-clobber and the output exists
};

struct RunPlan {
  std::vector<PlannedFile> files;
  // More than one file could come of it (several inputs, or a folder): messages then name
  // their file, and the run ends with a summary.
  bool batch = false;
  // Said once before the run: what a folder held that is not taken.
  std::vector<std::string> notes;
};

// The extensions (lowercase, with the dot) that a folder's files are taken by: the audio
// formats xarphost reads, and those it does not (m4a, wma, ...), which then fail with the way
// out instead of going unnoticed.
bool HasAudioExtension(const std::string& name);

// Throws std::invalid_argument for a use that cannot work (a folder without --out-dir, an
// output name of a container this build does not write, a --format the container does not
// hold), std::runtime_error for a folder that cannot be read.
RunPlan PlanRun(const ProcessOptions& options);
