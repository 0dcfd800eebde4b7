// A whole recording held in memory through a StreamingEffect, as an offline binding on the
// streaming effect would run it: the lead-in (binding/lead_in.h), then the recording (after a
// lead-in from its sound's start: the leading digital silence is given as such), then zeros that
// flush the effect's latency out; the output is lined up with the input sample for sample and
// has its length. It feeds the engine the same samples as xarphost's `process --align` with the
// same lead-in, so the two give the same output (the tests hold them side by side). Python's
// denoise takes the same steps on the engine directly (python/native/array_effect.cpp).
//
// Allocates (its blocks); not for a real-time thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "binding/lead_in.h"
#include "binding/streaming_effect.h"

// Runs frames samples of every channel of in through effect, which must be started (Start) and
// not yet run, into out (each frames samples; may be the same arrays as in), with the lead-in of
// leadInSeconds (a named set's leadInSeconds; 0 for none). Returns the lead-in it fed.
template <typename Sample>
LeadIn RunWholeRecording(StreamingEffect& effect, const Sample* const* in, Sample* const* out,
                         int64_t frames, double leadInSeconds) {
  const int channels = effect.channels();
  LeadIn leadIn;
  leadIn.start = SoundStart(in, channels, frames);
  leadIn.frames = LeadInFrames(leadInSeconds, effect.engine().settings.sampleRate,
                               effect.FrameSize(), frames - leadIn.start);
  const int64_t leadInFrames = leadIn.frames;
  const int64_t from = RecordingFedFrom(leadIn);
  for (int c = 0; c < channels; ++c) std::fill(out[c], out[c] + from, Sample(0));
  const int64_t latency = effect.Latency();
  // Blocks of the stream (lead-in, the recording from `from`, flush) of at most kBlock samples;
  // the output of stream sample s belongs to stream sample s - latency, and to recording sample
  // from + s - latency - leadInFrames.
  constexpr int64_t kBlock = 4096;
  std::vector<std::vector<Sample>> inBlock(channels, std::vector<Sample>(kBlock));
  std::vector<std::vector<Sample>> outBlock(channels, std::vector<Sample>(kBlock));
  std::vector<const Sample*> inPointers(channels);
  std::vector<Sample*> outPointers(channels);
  for (int c = 0; c < channels; ++c) {
    inPointers[c] = inBlock[c].data();
    outPointers[c] = outBlock[c].data();
  }
  const int64_t fed = frames - from;
  const int64_t total = leadInFrames + fed + latency;
  for (int64_t start = 0; start < total; start += kBlock) {
    const int64_t count = std::min(kBlock, total - start);
    for (int c = 0; c < channels; ++c) {
      for (int64_t i = 0; i < count; ++i) {
        const int64_t s = start + i;
        Sample value = 0;
        if (s < leadInFrames) {
          value = in[c][LeadInSource(leadIn, s)];
        } else if (s - leadInFrames < fed) {
          value = in[c][from + s - leadInFrames];
        }
        inBlock[c][i] = value;
      }
    }
    effect.Run(inPointers.data(), outPointers.data(), static_cast<uint32_t>(count));
    // The recording's samples among this block's outputs.
    for (int64_t i = 0; i < count; ++i) {
      const int64_t r = start + i - latency - leadInFrames;
      if (r < 0 || r >= fed) continue;
      for (int c = 0; c < channels; ++c) out[c][from + r] = outBlock[c][i];
    }
  }
  return leadIn;
}
