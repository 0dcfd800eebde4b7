/*
 * The constructor reads ahead from the source until it holds enough sound to plan the lead-in, and
 * Read serves what was kept before it turns to the source again. position_ counts the frames given
 * and picks the region: lead-in, counted silence, opening_, then the source itself. As the
 * constructor has already consumed the silence and the opening, Read must replay both before its
 * own first read from the source.
 */
#include "xarphost/hosting/lead_in_reader.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int64_t kBlock = 4096;

}  // namespace

LeadInReader::LeadInReader(std::unique_ptr<AudioReader> source, double seconds, int32_t frameSize)
    : source_(std::move(source)) {
  info_ = source_->info();
  const size_t channels = static_cast<size_t>(info_.channels);
  // The sound that the lead-in may take: the frames of `seconds` in whole internal frames.
  const int64_t wanted = LeadInFrames(seconds, info_.sampleRate, frameSize, INT64_MAX / 2);
  std::vector<double> block(static_cast<size_t>(kBlock) * channels);
  int64_t kept = 0;
  while (wanted > 0 && kept < wanted) {
    const int64_t got = source_->Read(block.data(), kBlock);
    if (got <= 0) break;
    auto first = block.begin();
    const auto end = block.begin() + got * static_cast<int64_t>(channels);
    if (opening_.empty()) {
      // Still in the leading silence: only its length is kept.
      first = std::find_if(first, end, IsSound);
      // The division rounds down to a whole frame, so channels stay aligned: in stereo, a first
      // sound at sample 7 gives 3 silent frames and keeps everything from sample 6. A wholly
      // silent block adds all its frames to the count and leaves opening_ empty.
      const int64_t silent = (first - block.begin()) / static_cast<int64_t>(channels);
      silentFrames_ += silent;
      first = block.begin() + silent * static_cast<int64_t>(channels);
    }
    opening_.insert(opening_.end(), first, end);
    kept = static_cast<int64_t>(opening_.size() / channels);
    // A short block is taken as the end of the source.
    if (got < kBlock) break;
  }
  leadIn_.start = silentFrames_;
  // Planned again from the frames really kept, as the recording may end before wanted is reached.
  leadIn_.frames = LeadInFrames(seconds, info_.sampleRate, frameSize, kept);
  if (info_.frames >= 0) info_.frames += leadIn_.frames;
}

int64_t LeadInReader::Read(double* samples, int64_t frames) {
  const int64_t channels = info_.channels;
  const int64_t openingFrames = static_cast<int64_t>(opening_.size()) / channels;
  const int64_t ahead = leadIn_.frames + silentFrames_ + openingFrames;
  int64_t done = 0;
  // The lead-in, the leading silence, the opening read ahead, then the rest of the recording.
  for (; done < frames && position_ < ahead; ++done, ++position_) {
    double* frame = samples + done * channels;
    if (position_ < leadIn_.frames) {
      // LeadInSource counts from the start of the recording, but opening_ starts after the
      // silence.
      const int64_t at = LeadInSource(leadIn_, position_) - silentFrames_;
      std::copy(opening_.begin() + at * channels, opening_.begin() + (at + 1) * channels, frame);
    } else if (position_ < leadIn_.frames + silentFrames_) {
      std::fill(frame, frame + channels, 0.0);
    } else {
      const int64_t at = position_ - leadIn_.frames - silentFrames_;
      std::copy(opening_.begin() + at * channels, opening_.begin() + (at + 1) * channels, frame);
    }
  }
  while (done < frames) {
    const int64_t got = source_->Read(samples + done * channels, frames - done);
    if (got <= 0) break;
    done += got;
    position_ += got;
  }
  return done;
}
