// The lead-in of an offline binding: one that has a whole recording (or at least its opening)
// before its output begins, as xarphost on files and Python's denoise. It feeds the effect the
// recording's opening first, time-reversed, and drops the output for it; then, without a reset,
// the recording from its start. The effect thus meets the recording's first word with its noise
// estimate, SNRs and gains already settled on that recording, instead of in its start-up (during
// which a word would be muted, or the noise let through). Reversed, the opening ends on the
// recording's first sample, so the frames that span the join see a continuous signal and the
// recording's start is filtered as any other part of it.
//
// A streaming binding (LV2, Python's Denoiser) cannot look ahead and has no lead-in. Every
// offline binding feeds the same samples by these two functions, so that they give the same
// output for the same recording and settings.
#pragma once

#include <cstdint>

// The lead-in's length in frames (samples per channel) for `seconds` at sampleRate with the
// effect's internal frame size N, for a recording of which `available` frames can be had before
// the output begins (its length, or at least the frames of `seconds` when it is longer): the
// frames of `seconds` rounded up to whole internal frames, held to the whole internal frames of
// `available`. 0 for seconds <= 0 (no lead-in) or a recording shorter than N.
int64_t LeadInFrames(double seconds, int32_t sampleRate, int32_t frameSize, int64_t available);

// The recording frame that lead-in frame i (0 .. leadInFrames - 1) repeats.
inline int64_t LeadInSource(int64_t leadInFrames, int64_t i) {
  return leadInFrames - 1 - i;
}
