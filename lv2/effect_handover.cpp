#include "lv2/effect_handover.h"

#include <algorithm>

#include "lv2/effect_core.h"
#include "lv2/plugin_uris.h"

namespace {

// The new effect's output is made in pieces of this many samples beside the old one's.
constexpr uint32_t kScratchSamples = 1024;

}  // namespace

EffectHandover::EffectHandover(int channels)
    : channels_(channels),
      scratch_(channels, std::vector<float>(kScratchSamples, 0.0f)),
      scratchOut_(channels, nullptr) {}

void EffectHandover::Begin(EffectCore* from, const EffectCore& to) {
  from_ = from;
  done_ = 0;
  heard_ = static_cast<uint64_t>(to.Latency()) + static_cast<uint64_t>(to.FrameSize());
  fade_ = static_cast<uint64_t>(to.FrameSize());
}

EffectCore* EffectHandover::End() {
  EffectCore* from = from_;
  from_ = nullptr;
  return from;
}

EffectCore* EffectHandover::Run(EffectCore& to, const float* const* in, float* const* out,
                                uint32_t count) {
  if (from_ == nullptr) {
    to.Run(in, out, count);
    return nullptr;
  }
  uint32_t offset = 0;
  while (offset < count) {
    const uint32_t n = std::min(count - offset, kScratchSamples);
    const float* pieceIn[kMaxVariantChannels];
    float* pieceOut[kMaxVariantChannels];
    for (int c = 0; c < channels_; ++c) {
      pieceIn[c] = in[c] != nullptr ? in[c] + offset : nullptr;
      pieceOut[c] = out[c] != nullptr ? out[c] + offset : nullptr;
      scratchOut_[c] = out[c] != nullptr ? scratch_[c].data() : nullptr;
    }
    // The new effect first: the old one's output may overwrite the input (a host may hand one
    // buffer to an input and an output).
    to.Run(pieceIn, scratchOut_.data(), n);
    from_->Run(pieceIn, pieceOut, n);
    for (int c = 0; c < channels_; ++c) {
      if (pieceOut[c] == nullptr) continue;
      const float* next = scratch_[c].data();
      for (uint32_t i = 0; i < n; ++i) {
        const uint64_t at = done_ + i;
        if (at < heard_) continue;
        if (at >= heard_ + fade_) {
          pieceOut[c][i] = next[i];
        } else {
          const float weight = static_cast<float>(at - heard_ + 1) / static_cast<float>(fade_ + 1);
          pieceOut[c][i] += weight * (next[i] - pieceOut[c][i]);
        }
      }
    }
    done_ += n;
    offset += n;
    if (done_ >= heard_ + fade_) {
      // The rest of the block is the new effect's alone.
      const uint32_t rest = count - offset;
      if (rest > 0) {
        for (int c = 0; c < channels_; ++c) {
          pieceIn[c] = in[c] != nullptr ? in[c] + offset : nullptr;
          pieceOut[c] = out[c] != nullptr ? out[c] + offset : nullptr;
        }
        to.Run(pieceIn, pieceOut, rest);
      }
      return End();
    }
  }
  return nullptr;
}
