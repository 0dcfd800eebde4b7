// Hands the audio over from a running effect to a newly built one (after a change that rebuilds
// the effect) without a gap. A new effect's first Latency() samples are the silence of its
// buffering, and its first frame after them fades in from the reset; so for those samples and one
// frame more the old effect keeps running beside it on the same input, and the old one's output
// is heard. Then, over one frame of the new effect, the output cross-fades from the old to the
// new, and the old effect is done. Until then the old effect's latency is the one that holds.
//
// Real-time safe: the constructor allocates the scratch buffers; Begin, Run and End allocate
// nothing.
#pragma once

#include <cstdint>
#include <vector>

class EffectCore;

class EffectHandover {
 public:
  // For effects of channels channels.
  explicit EffectHandover(int channels);

  bool Active() const { return from_ != nullptr; }
  // The effect that is heard while the handover is active.
  EffectCore* From() const { return from_; }

  // Starts handing over from the running effect from to to, which has passed no samples yet.
  void Begin(EffectCore* from, const EffectCore& to);
  // Passes count samples of every channel through to (first) and the old effect, and writes
  // what is heard to out (in and out as EffectCore::Run takes them). Returns the old effect when
  // the handover is complete with these samples, for the caller to free; else null.
  EffectCore* Run(EffectCore& to, const float* const* in, float* const* out, uint32_t count);
  // Ends the handover at once; returns the old effect (null when none was active).
  EffectCore* End();

 private:
  int channels_;
  EffectCore* from_ = nullptr;
  uint64_t done_ = 0;   // samples passed since Begin
  uint64_t heard_ = 0;  // samples at which the cross-fade starts
  uint64_t fade_ = 0;   // samples of the cross-fade
  std::vector<std::vector<float>> scratch_;
  std::vector<float*> scratchOut_;
};
