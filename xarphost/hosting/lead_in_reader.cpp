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
  // Room for all of it (with the last block read, which may reach past it) at once where the
  // file's length is known: growing would copy it and fault in the pages of every larger copy.
  if (info_.frames >= 0)
    opening_.reserve(static_cast<size_t>(std::min(wanted + kBlock, info_.frames)) * channels);
  int64_t kept = 0;
  while (wanted > 0 && kept < wanted) {
    const int64_t got = source_->Read(block.data(), kBlock);
    if (got <= 0) break;
    auto first = block.begin();
    const auto end = block.begin() + got * static_cast<int64_t>(channels);
    if (opening_.empty()) {
      // Still in the leading silence: only its length is kept.
      first = std::find_if(first, end, IsSound);
      const int64_t silent = (first - block.begin()) / static_cast<int64_t>(channels);
      silentFrames_ += silent;
      first = block.begin() + silent * static_cast<int64_t>(channels);
    }
    opening_.insert(opening_.end(), first, end);
    kept = static_cast<int64_t>(opening_.size() / channels);
    if (got < kBlock) break;
  }
  leadIn_.start = silentFrames_;
  leadIn_.frames = LeadInFrames(seconds, info_.sampleRate, frameSize, kept);
  // After a lead-in the leading silence is not given; without one it is, as the file holds it.
  if (leadIn_.frames > 0) skippedFrames_ = silentFrames_;
  if (info_.frames >= 0) info_.frames += leadIn_.frames - skippedFrames_;
}

int64_t LeadInReader::Read(double* samples, int64_t frames) {
  const int64_t channels = info_.channels;
  const int64_t openingFrames = static_cast<int64_t>(opening_.size()) / channels;
  int64_t done = 0;
  // The lead-in: frame by frame from the opening, backwards, each channel in a strided pass
  // (a copy call per frame of a few samples would cost more than the samples).
  if (position_ < leadIn_.frames) {
    const int64_t count = std::min(frames, leadIn_.frames - position_);
    const double* first =
        opening_.data() + (LeadInSource(leadIn_, position_) - silentFrames_) * channels;
    for (int64_t c = 0; c < channels; ++c)
      for (int64_t i = 0; i < count; ++i) samples[i * channels + c] = first[c - i * channels];
    done += count;
    position_ += count;
  }
  // The leading silence, where it is given.
  const int64_t silenceEnd = leadIn_.frames + silentFrames_ - skippedFrames_;
  if (done < frames && position_ < silenceEnd) {
    const int64_t count = std::min(frames - done, silenceEnd - position_);
    std::fill_n(samples + done * channels, count * channels, 0.0);
    done += count;
    position_ += count;
  }
  // The opening read ahead.
  const int64_t openingEnd = silenceEnd + openingFrames;
  if (done < frames && position_ < openingEnd) {
    const int64_t count = std::min(frames - done, openingEnd - position_);
    std::copy_n(opening_.begin() + (position_ - silenceEnd) * channels, count * channels,
                samples + done * channels);
    done += count;
    position_ += count;
  }
  // The rest of the recording.
  while (done < frames) {
    const int64_t got = source_->Read(samples + done * channels, frames - done);
    if (got <= 0) break;
    done += got;
    position_ += got;
  }
  return done;
}
