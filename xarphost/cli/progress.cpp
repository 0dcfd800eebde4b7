/*
 * Keeps one status line at the bottom of standard error and prints messages above it. ProgressBar
 * and BatchProgress compose the text and pass it to ShowStatus, which remembers it so that
 * PrintMessage can wipe the line and draw it again. That remembered line is shared by the whole
 * program, so two bars at once would overwrite each other. BatchProgress guards its counts with
 * its own mutex and takes consoleMutex while holding it; taking them the other way round could
 * deadlock.
 */
#include "xarphost/cli/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#define XARPHOST_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define XARPHOST_ISATTY(fd) isatty(fd)
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The console: the messages and the one status line below them.
std::mutex consoleMutex;
std::string statusLine;  // under consoleMutex; empty when none shows

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

void ShowStatus(const std::string& line) {
  std::lock_guard<std::mutex> lock(consoleMutex);
  statusLine = line;
  // The carriage return goes back to the first column and \033[K erases to the end of the line, so
  // no tail of a longer earlier line remains.
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
}

void ClearStatus() {
  std::lock_guard<std::mutex> lock(consoleMutex);
  // If no status shows, no control codes are written either.
  if (statusLine.empty()) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  statusLine.clear();
}

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// Lets a draw through at most every 100 ms. A default time point means nothing was drawn yet, so
// the first call passes at once.
bool DueForDraw(Clock::time_point& last) {
  const Clock::time_point now = Clock::now();
  if (last != Clock::time_point{} && now - last < std::chrono::milliseconds(100)) return false;
  last = now;
  return true;
}

// ", about 12 s left" once there is enough to tell by.
std::string TimeLeft(double elapsed, double fraction) {
  // Too early an estimate would jump about, and a fraction of 0, as with an unknown length, would
  // divide by zero. For example, 10 s elapsed at 0.25 gives 10 * 0.75 / 0.25, so 30 s left.
  if (fraction <= 0.01 || fraction >= 1 || elapsed < 0.5) return "";
  return ", " + DurationText(elapsed * (1 - fraction) / fraction) + " left";
}

}  // namespace

void PrintMessage(const std::string& line) {
  std::lock_guard<std::mutex> lock(consoleMutex);
  if (statusLine.empty()) {
    std::fprintf(stderr, "%s\n", line.c_str());
  } else {
    std::fprintf(stderr, "\r\033[K%s\n%s\033[K", line.c_str(), statusLine.c_str());
  }
  std::fflush(stderr);
}

bool StandardErrorIsTerminal() {
  return XARPHOST_ISATTY(2) != 0;
}

std::string DurationText(double seconds) {
  if (seconds < 60) return Fixed(seconds, seconds < 10 ? 2 : 1) + " s";
  // Rounded once, before splitting, so the parts agree: 125.4 gives "2 min 5 s" and 3725 gives "1
  // h 2 min".
  const long whole = std::lround(seconds);
  if (whole < 3600) return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
  return std::to_string(whole / 3600) + " h " + std::to_string(whole % 3600 / 60) + " min";
}

std::string SpeedText(double audioSeconds, double elapsedSeconds) {
  if (elapsedSeconds <= 0) return "too fast to time";
  const double speed = audioSeconds / elapsedSeconds;
  return Fixed(speed, speed < 10 ? 2 : 1) + "x real time";
}

ProgressBar::ProgressBar(bool enabled, const std::string& label)
    : enabled_(enabled), label_(label) {}

ProgressBar::~ProgressBar() {
  if (enabled_) ClearStatus();
}

void ProgressBar::Update(const AudioInfo& info, int64_t frames) {
  // lastDraw_ is used without a lock, so calls for one bar must not overlap.
  if (!enabled_ || !DueForDraw(lastDraw_)) return;
  const double seconds = info.sampleRate > 0 ? static_cast<double>(frames) / info.sampleRate : 0;
  const double elapsed = Seconds(Clock::now() - start_);
  std::string line = label_ + " ";
  double fraction = 0;
  if (info.frames > 0) {
    constexpr int kWidth = 30;
    // Capped at 1, since more frames than announced would make kWidth - filled negative and the
    // string length enormous.
    fraction = frames >= info.frames ? 1.0 : static_cast<double>(frames) / info.frames;
    const int filled = static_cast<int>(fraction * kWidth);
    line += "[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
            Fixed(100 * fraction, 0) + "% ";
  }
  line += DurationText(seconds);
  if (elapsed > 0.2) line += ", " + SpeedText(seconds, elapsed);
  line += TimeLeft(elapsed, fraction);
  ShowStatus(line);
}

// Each file has one slot, and the index passed to Update and Ended is its position in bytes.
BatchProgress::BatchProgress(bool enabled, const std::vector<uint64_t>& bytes)
    : enabled_(enabled), bytes_(bytes), fraction_(bytes.size(), 0), reading_(bytes.size(), 0) {
  for (uint64_t size : bytes_) totalBytes_ += size;
}

BatchProgress::~BatchProgress() {
  if (enabled_) ClearStatus();
}

void BatchProgress::Update(size_t index, const AudioInfo& info, int64_t frames) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // A file of unknown length stays at 0 until Ended sets it to 1.
  if (info.frames > 0) fraction_[index] = std::min(1.0, static_cast<double>(frames) / info.frames);
  if (info.sampleRate > 0)
    reading_[index] = static_cast<double>(frames) / info.sampleRate * info.channels;
  Draw(false);
}

void BatchProgress::Ended(size_t index, bool failed, double audioSeconds, int32_t channels) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  ++ended_;
  if (failed) ++failed_;
  // A failed file counts as finished too, because no work on it remains, though it adds no
  // channel-seconds.
  fraction_[index] = 1;
  // Cleared because the final figure goes into channelSeconds_; otherwise Draw would count the
  // file twice.
  reading_[index] = 0;
  channelSeconds_ += failed ? 0 : audioSeconds * channels;
  Draw(true);
}

// The caller must hold mutex_. A forced draw skips the time limit and leaves lastDraw_ as it was.
void BatchProgress::Draw(bool force) {
  if (!force && !DueForDraw(lastDraw_)) return;
  double done = 0;
  for (size_t i = 0; i < bytes_.size(); ++i)
    done += totalBytes_ > 0 ? fraction_[i] * static_cast<double>(bytes_[i]) : fraction_[i];
  // Progress is weighted by file size: with 30 MB finished and 10 MB untouched it is 0.75, not one
  // file of two. If all sizes are 0, each file weighs the same.
  const double fraction = done / (totalBytes_ > 0 ? static_cast<double>(totalBytes_)
                                                  : static_cast<double>(bytes_.size()));
  double channelSeconds = channelSeconds_;
  for (double seconds : reading_) channelSeconds += seconds;
  const double elapsed = Seconds(Clock::now() - start_);
  std::string line = std::to_string(ended_) + " of " + std::to_string(bytes_.size()) + " files";
  if (failed_ > 0) line += " (" + std::to_string(failed_) + " failed)";
  line += ", " + Fixed(channelSeconds, 0) + " channel-s";
  if (elapsed > 0.2) line += ", " + Fixed(channelSeconds / elapsed, 0) + " channel-s/s";
  line += TimeLeft(elapsed, fraction);
  ShowStatus(line);
}
