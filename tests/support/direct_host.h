// A minimal host for tests that drive a PlugIn object directly, without the loader: it answers
// the frame size, sample rate and sample type, and ignores every other code.
#pragma once

#include <memory>

#include "host/plug_in.h"

struct DirectHostConfig {
  int32_t frameSize = 1024;
  int32_t sampleRate = 48000;
  int32_t sampleType = 1;
};

// Creates a PlugIn answering from config (which must outlive the effect). Null when
// construction fails.
PlugIn* CreateDirectEffect(const DirectHostConfig& config);

struct DirectEffectDeleter {
  void operator()(PlugIn* effect) const { effect->Destroy(1); }
};
using DirectEffect = std::unique_ptr<PlugIn, DirectEffectDeleter>;
