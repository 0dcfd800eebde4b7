// Streaming audio through one effect host frame by host frame, as the Korvan host does: every
// channel's samples in a pin buffer of its own, scaled to the host's integer range.
#pragma once

#include <cstdint>
#include <functional>

#include "xarphost/audio/audio_file.h"
#include "xarphost/hosting/hosted_effect.h"

struct StreamSettings {
  int32_t hostFrameSize = 1024;
  int32_t effectChannels = 2;        // C, the effect's "Num Channel"; at least the file's channels
  int32_t internalFrameSize = 1024;  // N, the effect's latency in samples
  double fullScale = 32768.0;        // the host's sample range, by sample type
  bool align = false;                // drop the first N output samples and flush the tail
  int64_t leadInFrames = 0;          // the reader's first frames are a lead-in: output dropped
};

// Reads every frame of reader, runs it through host.Process and writes the output to writer,
// which has the reader's channels. A mono file feeds both of the effect's two channels and
// takes channel 0 back. The last partial host frame is padded with zeros; the output has as
// many frames as the input after its lead-in (binding/lead_in.h: the output for the lead-in is
// dropped). progress is called with the input frames read so far after the lead-in. Returns the
// number of frames written. Throws std::runtime_error when Process leaves an output sample
// unwritten: when the effect could not build its engine it writes nothing, and the message then
// names the sizes it was built for.
int64_t StreamThroughEffect(HostedEffect& host, AudioReader& reader, AudioWriter& writer,
                            const StreamSettings& settings,
                            const std::function<void(int64_t)>& progress);
