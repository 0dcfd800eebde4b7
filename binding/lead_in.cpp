#include "binding/lead_in.h"

#include <algorithm>
#include <cmath>

int64_t LeadInFrames(double seconds, int32_t sampleRate, int32_t frameSize, int64_t available) {
  if (!(seconds > 0.0) || sampleRate <= 0 || frameSize <= 0 || available <= 0) return 0;
  // Whole internal frames, so that the recording starts on a frame of the effect as it does
  // without a lead-in; no more than an hour, whatever the value.
  const double frames = std::ceil(std::min(seconds, 3600.0) * sampleRate / frameSize);
  const int64_t wanted = static_cast<int64_t>(frames) * frameSize;
  const int64_t whole = available / frameSize * frameSize;
  return std::min(wanted, whole);
}
