/*
 * Gives a recording preceded by a lead-in made from its own first frames. The constructor reads
 * the opening into memory and fixes the lead-in's length; Read then serves the lead-in, the
 * opening and the source's remaining frames in turn, with position_ carrying the place from one
 * call to the next.
 */
#include "xarphost/lead_in_reader.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "binding/lead_in.h"

LeadInReader::LeadInReader(std::unique_ptr<AudioReader> source, double seconds, int32_t frameSize)
    : source_(std::move(source)) {
  info_ = source_->info();
  const int32_t channels = info_.channels;
  // The opening that the lead-in may take: the frames of `seconds` in whole internal frames.
  const int64_t wanted = ::LeadInFrames(seconds, info_.sampleRate, frameSize, INT64_MAX / 2);
  if (wanted > 0) {
    opening_.resize(static_cast<size_t>(wanted) * channels);
    while (openingFrames_ < wanted) {
      const int64_t got =
          source_->Read(opening_.data() + openingFrames_ * channels, wanted - openingFrames_);
      if (got <= 0) break;
      openingFrames_ += got;
    }
  }
  // Worked out again from the frames really read, since the recording may end before the wanted
  // opening is full.
  leadIn_ = ::LeadInFrames(seconds, info_.sampleRate, frameSize, openingFrames_);
  // A negative count stands for an unknown length and stays as it is.
  if (info_.frames >= 0) info_.frames += leadIn_;
}

int64_t LeadInReader::Read(double* samples, int64_t frames) {
  const int32_t channels = info_.channels;
  int64_t done = 0;
  // The lead-in, then the opening read ahead, then the rest of the recording.
  while (done < frames && position_ < leadIn_ + openingFrames_) {
    const int64_t at = position_ < leadIn_ ? LeadInSource(leadIn_, position_) : position_ - leadIn_;
    std::copy(opening_.begin() + at * channels, opening_.begin() + (at + 1) * channels,
              samples + done * channels);
    ++done;
    ++position_;
  }
  while (done < frames) {
    const int64_t got = source_->Read(samples + done * channels, frames - done);
    if (got <= 0) break;
    done += got;
    position_ += got;
  }
  return done;
}
