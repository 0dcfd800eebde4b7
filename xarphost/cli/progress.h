// What xarphost tells the user while it works, on standard error: a progress bar when standard
// error is a terminal, and the closing line with the duration processed and the speed.
// Messages from several threads are written whole, one at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Writes one line (a newline is added) to standard error, whole, even from several threads.
void PrintMessage(const std::string& line);

bool StandardErrorIsTerminal();

// "3.2 s of audio" style durations and "41.5x real time" speeds for the closing line.
std::string DurationText(double seconds);
std::string SpeedText(double audioSeconds, double elapsedSeconds);

class ProgressBar {
 public:
  // totalFrames is -1 when the length is not known (a stream): the bar then shows seconds only.
  ProgressBar(bool enabled, const std::string& label, int64_t totalFrames, int32_t sampleRate);
  ~ProgressBar();  // clears the bar
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Redraws at most ten times a second.
  void Update(int64_t frames);

 private:
  void Clear();

  bool enabled_;
  std::string label_;
  int64_t totalFrames_;
  int32_t sampleRate_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};
