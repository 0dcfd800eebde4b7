#include "tests/support/direct_host.h"

namespace {

// The configuration of the effect being constructed; afterwards kept in hostArg1's place.
const DirectHostConfig* constructing = nullptr;

int32_t XARP_STDCALL Answer(KREffect*, int32_t code, int32_t a, intptr_t) {
  if (constructing == nullptr) return 0;
  if (code == HOST_GET_VALUE) return a == 0 ? constructing->frameSize : constructing->sampleRate;
  if (code == HOST_GET_SAMPLE_TYPE) return constructing->sampleType;
  return 0;
}

}  // namespace

PlugIn* CreateDirectEffect(const DirectHostConfig& config) {
  constructing = &config;
  PlugIn* effect = PlugIn::Create(Answer, 0, 0);
  constructing = nullptr;
  return effect;
}
