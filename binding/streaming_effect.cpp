#include "binding/streaming_effect.h"

#include <new>

StreamingEffect::StreamingEffect(int32_t sampleRate, int channels)
    : channels_(channels), rebuffer_(channels, 1) {
  engine_.settings = DefaultSettings(sampleRate);
  engine_.settings.channelCount = channels;
  // Samples at full scale 1.
  engine_.settings.sampleScale = 1.0;
  engine_.settings.inputScale = 1.0;
  // The buffering takes frames of any size the effect allows.
  controls_.maxFrameSize = kMaxFrameSize;
  controls_.frameSizeValid = true;
}

bool StreamingEffect::Allocate() {
  try {
    return engine_.Allocate();
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool StreamingEffect::Start(FrameTiming timing) {
  frameSize_ = 0;
  position_ = 0;
  if (!engine_.Ready()) return false;
  try {
    rebuffer_ = FrameRebuffer(channels_, engine_.settings.internalFrameSize,
                              timing == FrameTiming::kNextCall);
  } catch (const std::bad_alloc&) {
    return false;
  }
  frameSize_ = engine_.settings.internalFrameSize;
  // A stream starts from the reset values, as a host starts its stream.
  engine_.Reset();
  return true;
}

void StreamingEffect::FinishFrame() {
  if (frameSize_ != 0) rebuffer_.Finish(FrameProcessor());
}
