// The --json summary of a run: one object per file and the totals. A file that was processed
// has its sample rate, channel count (the file's own), frames, durations, speed, latency,
// sample format and every control value read back from the effect, numbers as numbers and
// switches as booleans; a file that failed or was skipped has its input, output, status and
// the reason alone.
#pragma once

#include <string>
#include <vector>

#include "xarphost/hosting/file_processing.h"

// wallSeconds: the whole run's time.
std::string JsonSummary(const std::vector<FileReport>& reports, double wallSeconds);
