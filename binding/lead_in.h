// The lead-in of an offline binding: one that has a whole recording (or at least its opening)
// before its output begins, as xarphost on files and Python's denoise. It feeds the effect the
// opening of the recording's sound first, time-reversed, and drops the output for it; then,
// without a reset, the recording from its start. The effect thus meets the recording's first word
// with its noise estimate, SNRs and gains already settled on that recording, instead of in its
// start-up (during which a word would be muted, or the noise let through). Reversed, the opening
// ends on the sound's first sample, so the frames that span the join see a continuous signal.
// The opening is taken from the sound's start: leading digital silence (an editor's export, a
// pre-roll) holds nothing to learn.
//
// A streaming binding (LV2, Python's Denoiser) cannot look ahead and has no lead-in. Every
// offline binding feeds the same samples by these functions, so that they give the same output
// for the same recording and settings.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The lead-in of one recording: it repeats `frames` frames of the recording from `start`.
struct LeadIn {
  int64_t start = 0;
  int64_t frames = 0;
};

// Whether a sample is sound: neither 0 nor a value that is not finite (which the effect takes
// for silence).
inline bool IsSound(double sample) {
  return sample != 0.0 && std::isfinite(sample);
}

// The first frame of a recording of `frames` frames in which some channel's sample is sound;
// `frames` when there is none.
template <typename Sample>
int64_t SoundStart(const Sample* const* in, int channels, int64_t frames) {
  int64_t start = frames;
  for (int c = 0; c < channels; ++c) {
    const Sample* channel = in[c];
    start = std::find_if(channel, channel + start,
                         [](Sample s) { return IsSound(static_cast<double>(s)); }) -
            channel;
  }
  return start;
}

// The lead-in's length in frames (samples per channel) for `seconds` at sampleRate with the
// effect's internal frame size N, when `available` frames of sound can be had from its start
// before the output begins (all that the recording has, or at least the frames of `seconds`):
// the frames of `seconds` rounded up to whole internal frames, held to the whole internal frames
// of `available`. 0 for seconds <= 0 (no lead-in) or less than N frames of sound.
int64_t LeadInFrames(double seconds, int32_t sampleRate, int32_t frameSize, int64_t available);

// The recording frame that lead-in frame i (0 .. leadIn.frames - 1) repeats.
inline int64_t LeadInSource(const LeadIn& leadIn, int64_t i) {
  return leadIn.start + leadIn.frames - 1 - i;
}
