// The effect's name, its pins, and its reaction to the host's sample-rate and frame-size reports.
#include <cstdio>
#include <cstring>

#include "host/plug_in.h"

namespace {

enum : int32_t { DIRECTION_INPUT = 0, DIRECTION_OUTPUT = 1 };

}  // namespace

void PlugIn::GetEffectName(char* name) {
  if (name == nullptr) return;
  std::memset(name, 0, kEffectNameSize);
  std::memcpy(name, "VoxClean", 8);
}

// The result is 1 in every case, even when nothing was written. With 2 channels, outputs 0 and 1
// are Out[0] and Out[1], 2 and 3 are the two diagnostic pins, and output 4 leaves name as passed.
uint8_t PlugIn::GetPinName(int32_t index, int32_t direction, char* name) {
  if (name == nullptr) return 1;
  if (direction == DIRECTION_INPUT) {
    std::sprintf(name, "In[%d]", index);
  } else if (direction == DIRECTION_OUTPUT) {
    if (index >= 0 && index < engine.settings.channelCount) {
      std::sprintf(name, "Out[%d]", index);
    } else if (index == engine.settings.channelCount) {
      std::strcpy(name, "G Funct (ch0)");
    } else if (index == engine.settings.channelCount + 1) {
      std::strcpy(name, "G IR (ch0)");
    }
  }
  return 1;
}

int32_t PlugIn::GetPinFormat(int32_t index, int32_t direction, PinFormat* format) {
  if (direction != DIRECTION_INPUT && direction != DIRECTION_OUTPUT) return -1;
  int32_t code = PIN_FORMAT_AUDIO;
  int32_t length = hostFrameSize;
  if (direction == DIRECTION_OUTPUT) {
    if (index == engine.settings.channelCount) {
      code = PIN_FORMAT_DIAGNOSTIC;
      // The diagnostic pins take their lengths from the engine's settings, not from the host
      // frame, so they change when those settings do.
      length = engine.settings.binCount;
    } else if (index == engine.settings.channelCount + 1) {
      code = PIN_FORMAT_DIAGNOSTIC;
      length = engine.settings.fftLength;
    } else if (index < 0 || index > engine.settings.channelCount + 1) {
      // An output beyond the diagnostic pins still answers 1, but format stays untouched.
      return 1;
    }
  }
  if (format != nullptr) {
    format->formatCode = code;
    format->flag = 0;
    format->length = length;
    format->lengthAgain = length;
  }
  return direction;
}

void PlugIn::SampleRateChanged(int32_t rate, int32_t flag) {
  if (flag != 1 || rate == engine.settings.sampleRate) return;
  controls.SetSampleRate(rate);
}

// With an internal frame of 512, a host frame of 256 passes the check and brings the internal
// frame down, while 1024 leaves it at 512. A size of 300 fails the check: the internal frame stays
// and Process returns without running until a valid size is reported.
void PlugIn::FrameSizeChanged(int32_t size, int32_t flag) {
  if (flag != 1 || size == hostFrameSize) return;
  hostFrameSize = size;
  controls.maxFrameSize = size;
  frameSizeValid = CheckFrameSize(size);
  controls.frameSizeValid = frameSizeValid;
  // A smaller host frame than N: the internal frame follows it (raised to 16 at least).
  if (frameSizeValid && engine.settings.internalFrameSize > size) controls.SetFrameSize(size);
}
