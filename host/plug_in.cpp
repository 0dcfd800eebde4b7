// Construction and destruction of a PlugIn, the frame-size check and the calls to the host.
#include "host/plug_in.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// N chosen from the sample rate at construction.
int32_t InitialFrameSize(int32_t rate) {
  switch (rate) {
    case 32000:
      return 512;
    case 44100:
    case 48000:
      return 1024;
    default:  // 8000 and 16000 Hz, and every other rate
      return 256;
  }
}

}  // namespace

PlugIn* PlugIn::Create(HostCallback callback, int32_t hostArg1, int32_t hostArg2) {
  void* storage = ::operator new(sizeof(PlugIn), std::nothrow);
  if (storage == nullptr) return nullptr;
  PlugIn* effect = nullptr;
  try {
    effect = new (storage) PlugIn(callback, hostArg1, hostArg2);
  } catch (...) {
    ::operator delete(storage);
    return nullptr;
  }
  // 13. The engine, then the channel-count group.
  if (!effect->AllocateEngine() || !effect->AllocateChannels()) {
    effect->Destroy(1);
    return nullptr;
  }
  // The host is to call ResetState before it streams; one that does not would divide by the
  // zero noise estimate of the freshly allocated channels. Starting from the reset values makes
  // that harmless and calls no host.
  effect->ResetState();
  return effect;
}

PlugIn::PlugIn(HostCallback callback, int32_t hostArg1, int32_t hostArg2) {
  // 1. The KREffect members.
  InitKREffect(this, &kPlugInOps, callback, hostArg1, hostArg2);

  // 2. The value tables of the list controls.
  const int32_t models[] = {MODEL_SG_USER, MODEL_SG_KULLBACK, MODEL_SG_GAMMA, MODEL_SG_LAPLACE,
                            MODEL_MAP_RAYLEIGH};
  const int32_t smoothings[] = {96, 48, 24, 12, 3, 1, 100, 0};
  const int32_t positions[] = {SHELVING_UP_STREAM, SHELVING_DOWN_STREAM, SHELVING_BYPASS};
  std::copy(std::begin(models), std::end(models), speechModelValues);
  std::copy(std::begin(smoothings), std::end(smoothings), smoothingValues);
  std::copy(std::begin(positions), std::end(positions), shelvingPositionValues);

  // 3. The host's frame size and sample rate, taken as they come.
  hostFrameSize = CallHost(HOST_GET_VALUE, HOST_VALUE_FRAME_SIZE, 1);
  sampleRate = CallHost(HOST_GET_VALUE, HOST_VALUE_SAMPLE_RATE, 1);

  // 4.
  frameSizeValid = CheckFrameSize(hostFrameSize);

  // 5, 6. N from the sample rate alone; L and K follow.
  internalFrameSize = InitialFrameSize(sampleRate);
  fftLength = 2 * internalFrameSize;
  binCount = fftLength / 2 + 1;

  // 7. The internal frames in 1.5 s, plus one half, rounded up.
  const double fs = sampleRate;
  const double frames = std::ceil(1.5 * fs / internalFrameSize + 0.5);
  historyLength = static_cast<int32_t>(std::max(1.0, std::min(frames, 2147483647.0)));

  // 8. Control defaults not given by the field initialisers, and the engine constants.
  lpShelf.frequency = 50.0;
  hpShelf.frequency = std::min(fs / 2.0, 6000.0);
  outputGain = std::pow(10.0, outputGainDb / 20.0);
  lowThreshold = std::pow(10.0, lowThresholdDb / 20.0);
  transientFrames = static_cast<int32_t>(std::floor(fs * transientSeconds / internalFrameSize));

  // 9. The third-octave tables.
  FillThirdOctaveTables(bandCentreFreqs, bandNominalFreqs);

  // 10. Three empty presets; A is active.
  for (PresetRecord& preset : presets) {
    std::memset(&preset, 0, sizeof preset);
    preset.empty = 1;
  }
  activePreset = 0;

  // 11. Every engine buffer starts empty (the members' own initial state).

  // 12. The sample scale.
  const int32_t sampleType = CallHost(HOST_GET_SAMPLE_TYPE, 1, 0);
  sampleScale = sampleType == kSampleType32Bit ? 2147483392.0 : 32768.0;
  inputScale = 1.0 / sampleScale;
}

PlugIn::~PlugIn() {
  ReleaseEngine();
  ReleaseChannels();
}

void* PlugIn::Destroy(int32_t flags) {
  this->~PlugIn();
  if ((flags & 1) != 0) ::operator delete(static_cast<void*>(this));
  return this;
}

int32_t PlugIn::CallHost(int32_t code, int32_t a, intptr_t b) {
  return hostCallback != nullptr ? hostCallback(this, code, a, b) : 0;
}

bool PlugIn::CheckFrameSize(int32_t size) {
  // A size is a power of two when its base-2 logarithm is a whole number. The logarithm alone
  // would also accept sizes within a hair of a power of two (262145, 2097151), whose last
  // samples would then never be written; the exact test is made on the bits.
  bool powerOfTwo = false;
  if (size > 0) {
    const double x = std::log(static_cast<double>(size)) / std::log(2.0) + 0.000001;
    powerOfTwo = std::fabs(x - std::floor(x)) < 0.00001 && (size & (size - 1)) == 0;
  }
  ControlRecord record;
  std::memset(&record, 0, sizeof record);
  record.controlId = 0;
  record.enabled = powerOfTwo ? 1 : 0;
  record.valueType = powerOfTwo ? VT_INT : VT_TEXT;
  record.valueSize = powerOfTwo ? 4 : kTextValueSize;
  CallHost(HOST_UPDATE_CONTROL, UPDATE_TYPE, reinterpret_cast<intptr_t>(&record));
  CallHost(HOST_UPDATE_CONTROL, UPDATE_ENABLED, reinterpret_cast<intptr_t>(&record));
  return powerOfTwo;
}

void PlugIn::NotifyControlChanged(int32_t id) {
  CallHost(HOST_CONTROL_CHANGED, id, 0);
}

int32_t PlugIn::NotifyControlChangedResult(int32_t id) {
  return CallHost(HOST_CONTROL_CHANGED, id, 0);
}

void PlugIn::UpdateControlLabel(int32_t id, const char* label) {
  ControlRecord record;
  std::memset(&record, 0, sizeof record);
  record.controlId = id;
  std::strncpy(record.label, label, kLabelSize - 1);
  CallHost(HOST_UPDATE_CONTROL, UPDATE_LABEL, reinterpret_cast<intptr_t>(&record));
}

void PlugIn::UpdateControlEnabled(int32_t id, bool enabled) {
  ControlRecord record;
  std::memset(&record, 0, sizeof record);
  record.controlId = id;
  record.enabled = enabled ? 1 : 0;
  CallHost(HOST_UPDATE_CONTROL, UPDATE_ENABLED, reinterpret_cast<intptr_t>(&record));
}
