// What xarphost tells the user while it works, on standard error: a status line when standard
// error is a terminal (a bar for one file; files done, audio, speed and time left for a batch),
// and the lines of messages, which the status line is redrawn below. Messages and the status
// line from several threads are written whole, one at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "xarphost/audio/audio_file.h"

// Writes one line (a newline is added) to standard error, whole, even from several threads,
// above the status line if one shows.
void PrintMessage(const std::string& line);

bool StandardErrorIsTerminal();

// "3.2 s" style durations, "2 min 5 s" and "1 h 4 min" from a minute on, for the closing lines.
std::string DurationText(double seconds);
// "41.5x real time".
std::string SpeedText(double audioSeconds, double elapsedSeconds);

// The bar of one file: how far, the audio done, the speed and the time left.
class ProgressBar {
 public:
  explicit ProgressBar(bool enabled, const std::string& label);
  ~ProgressBar();  // clears the bar
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // The input's properties (frames -1 when not known) and the frames read. Redraws at most ten
  // times a second.
  void Update(const AudioInfo& info, int64_t frames);

 private:
  bool enabled_;
  std::string label_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastDraw_{};
};

// The status line of a batch, updated by the threads that process its files.
class BatchProgress {
 public:
  // files with their sizes in bytes (0 where not known), for the share done.
  BatchProgress(bool enabled, const std::vector<uint64_t>& bytes);
  ~BatchProgress();  // clears the line
  BatchProgress(const BatchProgress&) = delete;
  BatchProgress& operator=(const BatchProgress&) = delete;

  // File index has read frames of its audio.
  void Update(size_t index, const AudioInfo& info, int64_t frames);
  // File index has ended: done (with its audio seconds and channels) or failed; skipped files
  // are counted as ended without either.
  void Ended(size_t index, bool failed, double audioSeconds, int32_t channels);

 private:
  void Draw(bool force);  // under mutex_

  bool enabled_;
  std::mutex mutex_;
  std::vector<uint64_t> bytes_;
  std::vector<double> fraction_;  // of each file read
  uint64_t totalBytes_ = 0;
  size_t ended_ = 0;
  size_t failed_ = 0;
  double channelSeconds_ = 0;    // of the files done and of those being read
  std::vector<double> reading_;  // channel-seconds read of each file not yet ended
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastDraw_{};
};
