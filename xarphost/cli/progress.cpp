#include "xarphost/cli/progress.h"

#include <cstdio>
#include <mutex>

#if defined(_WIN32)
#include <io.h>
#define XARPHOST_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define XARPHOST_ISATTY(fd) isatty(fd)
#endif

namespace {

std::mutex consoleMutex;

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

void PrintMessage(const std::string& line) {
  std::lock_guard<std::mutex> lock(consoleMutex);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

bool StandardErrorIsTerminal() {
  return XARPHOST_ISATTY(2) != 0;
}

std::string DurationText(double seconds) {
  return Fixed(seconds, seconds < 10 ? 2 : 1) + " s";
}

std::string SpeedText(double audioSeconds, double elapsedSeconds) {
  if (elapsedSeconds <= 0) return "too fast to time";
  const double speed = audioSeconds / elapsedSeconds;
  return Fixed(speed, speed < 10 ? 2 : 1) + "x real time";
}

ProgressBar::ProgressBar(bool enabled, const std::string& label, int64_t totalFrames,
                         int32_t sampleRate)
    : enabled_(enabled), label_(label), totalFrames_(totalFrames), sampleRate_(sampleRate) {}

ProgressBar::~ProgressBar() {
  Clear();
}

void ProgressBar::Update(int64_t frames) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  std::string line = label_ + " ";
  const double seconds = sampleRate_ > 0 ? static_cast<double>(frames) / sampleRate_ : 0;
  if (totalFrames_ > 0) {
    constexpr int kWidth = 30;
    const double fraction =
        frames >= totalFrames_ ? 1.0 : static_cast<double>(frames) / totalFrames_;
    const int filled = static_cast<int>(fraction * kWidth);
    line += "[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
            Fixed(100 * fraction, 0) + "% ";
  }
  line += DurationText(seconds);
  std::lock_guard<std::mutex> lock(consoleMutex);
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::Clear() {
  if (!drawn_) return;
  std::lock_guard<std::mutex> lock(consoleMutex);
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
}
