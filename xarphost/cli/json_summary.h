// The --json summary of a run: one object per file with its durations, channels, rate, the
// control values read back from the effect and the speed.
#pragma once

#include <string>
#include <vector>

#include "xarphost/hosting/file_processing.h"

std::string JsonSummary(const std::vector<FileReport>& reports);
