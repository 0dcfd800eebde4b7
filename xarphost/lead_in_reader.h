// A recording with its lead-in before it (binding/lead_in.h): the reader reads the recording's
// opening ahead, and then gives the lead-in (that opening's first frames, time-reversed) followed
// by the whole recording, which it reads on from where the opening ends. Streams work too: only
// the opening is held in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "xarphost/audio_file.h"

class LeadInReader : public AudioReader {
 public:
  // Reads the opening of `seconds` (rounded up to whole internal frames of frameSize) from
  // source, which it keeps. Throws what source's Read throws.
  LeadInReader(std::unique_ptr<AudioReader> source, double seconds, int32_t frameSize);

  // The frames of lead-in before the recording: 0 when there is none.
  int64_t LeadInFrames() const { return leadIn_; }

  int64_t Read(double* samples, int64_t frames) override;

 private:
  std::unique_ptr<AudioReader> source_;
  std::vector<double> opening_;  // the recording's first frames read ahead, interleaved
  int64_t openingFrames_ = 0;
  int64_t leadIn_ = 0;
  int64_t position_ = 0;  // frames given so far: lead-in, then recording
};
