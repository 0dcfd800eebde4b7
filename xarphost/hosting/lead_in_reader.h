// A recording with its lead-in before it (binding/lead_in.h): the reader reads the opening of the
// recording's sound ahead (past any leading digital silence, which it only counts), and then
// gives the lead-in (that opening's first frames, time-reversed) followed by the whole
// recording, which it reads on from where the opening ends. Streams work too: only the opening
// is held in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "binding/lead_in.h"
#include "xarphost/audio/audio_file.h"

class LeadInReader : public AudioReader {
 public:
  // Reads the opening of `seconds` (rounded up to whole internal frames of frameSize) from
  // source, which it keeps. Throws what source's Read throws.
  LeadInReader(std::unique_ptr<AudioReader> source, double seconds, int32_t frameSize);

  // The lead-in before the recording (its frames 0 when there is none).
  const LeadIn& Plan() const { return leadIn_; }

  int64_t Read(double* samples, int64_t frames) override;

 private:
  std::unique_ptr<AudioReader> source_;
  int64_t silentFrames_ = 0;     // the leading frames whose samples are all 0, not kept
  std::vector<double> opening_;  // the frames read ahead after them, interleaved
  LeadIn leadIn_;
  int64_t position_ = 0;  // frames given so far: lead-in, then recording
};
