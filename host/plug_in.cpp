// Construction and destruction of a PlugIn, the frame-size check, Process, and the calls to the
// host with the controls' reports.
#include "host/plug_in.h"

#include <cmath>
#include <cstring>
#include <new>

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
  // The host is to call ResetState before it streams; one that does not would divide by the
  // zero noise estimate of the freshly allocated channels. Starting from the reset values makes
  // that harmless and calls no host.
  if (!effect->engine.Allocate()) {
    effect->Destroy(1);
    return nullptr;
  }
  return effect;
}

PlugIn::PlugIn(HostCallback callback, int32_t hostArg1, int32_t hostArg2) {
  InitKREffect(this, &kPlugInOps, callback, hostArg1, hostArg2);

  // The host's frame size and sample rate, taken as they come.
  hostFrameSize = CallHost(HOST_GET_VALUE, HOST_VALUE_FRAME_SIZE, 1);
  const int32_t sampleRate = CallHost(HOST_GET_VALUE, HOST_VALUE_SAMPLE_RATE, 1);
  frameSizeValid = CheckFrameSize(hostFrameSize);
  controls.maxFrameSize = hostFrameSize;
  controls.frameSizeValid = frameSizeValid;

  // The engine's settings for the rate, at the host's sample scale.
  engine.settings = DefaultSettings(sampleRate);
  const int32_t sampleType = CallHost(HOST_GET_SAMPLE_TYPE, 1, 0);
  engine.settings.sampleScale = sampleType == kSampleType32Bit ? 2147483392.0 : 32768.0;
  engine.settings.inputScale = 1.0 / engine.settings.sampleScale;
}

void* PlugIn::Destroy(int32_t flags) {
  this->~PlugIn();
  if ((flags & 1) != 0) ::operator delete(static_cast<void*>(this));
  return this;
}

void PlugIn::ResetState() {
  engine.Reset();
}

int32_t PlugIn::Process(PinBuffer* const* inputs, PinBuffer* const* outputs) {
  // Nothing runs while the host frame is not a power of two, or without a complete engine.
  if (!frameSizeValid || !engine.Ready()) return 1;
  // The pins' sample arrays; a missing pin is a silent input or an output not written.
  const double* in[kMaxChannels];
  double* out[kMaxChannels];
  const int C = engine.settings.channelCount;
  for (int c = 0; c < C; ++c) {
    in[c] = inputs != nullptr && inputs[c] != nullptr ? inputs[c]->samples : nullptr;
    out[c] = outputs != nullptr && outputs[c] != nullptr ? outputs[c]->samples : nullptr;
  }
  // Whole internal frames only; a host frame shorter than N leaves the outputs as passed.
  const int N = engine.settings.internalFrameSize;
  engine.Process(in, out, hostFrameSize / N * N);
  return 1;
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

int32_t HostReports::ValueChanged(int32_t id) {
  return effect_.CallHost(HOST_CONTROL_CHANGED, id, 0);
}

void HostReports::LabelChanged(int32_t id, const char* label) {
  effect_.UpdateControlLabel(id, label);
}

void HostReports::EnabledChanged(int32_t id, bool enabled) {
  effect_.UpdateControlEnabled(id, enabled);
}

void HostReports::ChannelCountChanged(int32_t count) {
  char ioInfo[kIoInfoSize] = {};
  const intptr_t buffer = reinterpret_cast<intptr_t>(ioInfo);
  effect_.CallHost(HOST_GET_IO_INFO, 0, buffer);
  effect_.CallHost(HOST_SET_INPUTS, count, buffer);
  effect_.CallHost(HOST_SET_OUTPUTS, count, buffer);
}
