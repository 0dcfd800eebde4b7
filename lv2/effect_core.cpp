// The effect behind the LV2 plug-in is the library's PlugIn object, linked in and driven through
// its member functions (not through the loadable library's table of operations): a fixed
// channel count, the plug-in's rate, a host frame as long as the internal frame, and control
// changes made as the effect's panel would make them.
#include "lv2/effect_core.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "host/plug_in.h"
#include "lv2/effect_readback.h"

namespace {

// The host frame that the effect is told while it is set up: the longest internal frame fits.
constexpr int32_t kSetupHostFrame = 16384;
// The effect's samples are scaled to the host's 16-bit range (a power of two: exact both ways).
constexpr double kSampleScale = 32768.0;
constexpr double kInverseScale = 1.0 / kSampleScale;

constexpr int32_t kChannelControl = 13;
constexpr int32_t kResetControl = 23;
constexpr int32_t kSpeechModelControl = 5;
constexpr int32_t kLinearControl = 2;
constexpr int32_t kExponentControl = 3;

// The effect asks its host for the frame size, the rate (carried in hostArg1) and the sample
// type; every notification it sends is for a panel this binding does not have.
int32_t XARP_STDCALL AnswerEffect(KREffect* effect, int32_t code, int32_t a, intptr_t) {
  if (code == HOST_GET_VALUE) {
    if (a == HOST_VALUE_FRAME_SIZE) return kSetupHostFrame;
    if (a == HOST_VALUE_SAMPLE_RATE) return effect->hostArg1;
  }
  if (code == HOST_GET_SAMPLE_TYPE) return 1;
  return 0;
}

int32_t PortInt(double value) {
  if (!(value == value)) return 0;
  return static_cast<int32_t>(std::lround(std::clamp(value, -2147483647.0, 2147483647.0)));
}

int PortIndex(int32_t controlId, PortKind kind) {
  for (int i = 0; i < kControlPortCount; ++i)
    if (kControlPorts[i].controlId == controlId && kControlPorts[i].kind == kind) return i;
  return -1;
}

void SetInt(PlugIn& effect, int32_t id, int32_t value) {
  effect.SetControlValue(id, &value);
}
void SetDouble(PlugIn& effect, int32_t id, double value) {
  effect.SetControlValue(id, &value);
}

int32_t GetInt(PlugIn& effect, int32_t id) {
  int32_t value = 0;
  effect.GetControlValue(id, &value);
  return value;
}
double GetDouble(PlugIn& effect, int32_t id) {
  double value = 0.0;
  effect.GetControlValue(id, &value);
  return value;
}

}  // namespace

std::unique_ptr<EffectCore> EffectCore::Create(int32_t sampleRate, int channels,
                                               const EffectSettings* settings,
                                               bool algorithmReset) {
  PlugIn* effect = PlugIn::Create(&AnswerEffect, sampleRate, 0);
  if (effect == nullptr) return nullptr;
  std::unique_ptr<EffectCore> core;
  try {
    SetInt(*effect, kChannelControl, channels);
    const EffectSettings chosen = settings != nullptr ? *settings : ReadEffectSettings(*effect);
    const PortValues& ports = chosen.ports;

    // The frame size first, then the host frame comes down to it (the effect processes whole
    // host frames), then the history at that size.
    const int frameSizePort = PortIndex(0, PortKind::FrameSize);
    SetInt(*effect, 0,
           RequestedFrameSize(ports.value[frameSizePort], sampleRate, effect->internalFrameSize));
    const int historyPort = PortIndex(4, PortKind::History);
    const int32_t history =
        RequestedHistory(ports.value[historyPort], sampleRate, effect->internalFrameSize);
    SetInt(*effect, 4, history);

    core.reset(new EffectCore(effect, channels));
    effect = nullptr;  // owned by core
    core->settings_ = chosen;
    for (int i = 0; i < kControlPortCount; ++i) {
      const PortKind kind = kControlPorts[i].kind;
      if (kind != PortKind::FrameSize && kind != PortKind::History) core->ApplyPort(i, ports);
    }
    core->ApplyHidden(chosen.hidden);
    if (algorithmReset) {
      // The reset chooses the frame size by rate again: the host frame lets it.
      core->effect_->FrameSizeChanged(kSetupHostFrame, 1);
      SetInt(*core->effect_, kResetControl, 1);
    }
    core->frameSize_ = core->effect_->internalFrameSize;
    core->effect_->FrameSizeChanged(core->frameSize_, 1);
    core->rebuffer_ = FrameRebuffer(channels, core->frameSize_);
    for (int c = 0; c < channels; ++c) {
      core->scaledIn_[c].assign(core->frameSize_, 0.0);
      core->scaledOut_[c].assign(core->frameSize_, 0.0);
      core->inPins_[c].samples = core->scaledIn_[c].data();
      core->outPins_[c].samples = core->scaledOut_[c].data();
    }
    // A run starts from the reset values, as a host starts its stream.
    core->effect_->ResetState();
    if (!core->effect_->engineReady) return nullptr;
  } catch (const std::bad_alloc&) {
    if (effect != nullptr) effect->Destroy(1);
    return nullptr;
  }
  return core;
}

EffectCore::EffectCore(PlugIn* effect, int channels)
    : effect_(effect),
      channels_(channels),
      frameSize_(effect->internalFrameSize),
      rebuffer_(channels, 1),
      scaledIn_(channels),
      scaledOut_(channels),
      inPins_(channels),
      outPins_(channels) {
  for (int c = 0; c < channels; ++c) {
    inPinList_.push_back(&inPins_[c]);
    outPinList_.push_back(&outPins_[c]);
  }
  // The two diagnostic outputs behind the audio outputs are not connected.
  outPinList_.push_back(nullptr);
  outPinList_.push_back(nullptr);
}

EffectCore::~EffectCore() {
  effect_->Destroy(1);
}

bool EffectCore::NeedsRebuild(const PortValues& ports) const {
  for (int i = 0; i < kControlPortCount; ++i) {
    if (!PortRebuilds(kControlPorts[i])) continue;
    if (kControlPorts[i].kind == PortKind::Trigger) continue;  // pressed, not held
    if (ports.value[i] != settings_.ports.value[i]) return true;
  }
  return false;
}

void EffectCore::ApplyLive(const PortValues& ports, const HiddenSettings& hidden) {
  bool shelfChanged[2] = {false, false};  // the low and the high shelf
  bool modelChanged = false;
  for (int i = 0; i < kControlPortCount; ++i) {
    const ControlPort& port = kControlPorts[i];
    if (PortRebuilds(port) || ports.value[i] == settings_.ports.value[i]) continue;
    settings_.ports.value[i] = ports.value[i];
    switch (port.kind) {
      case PortKind::ShelfFrequency:
      case PortKind::ShelfGain:
        shelfChanged[port.controlId == 25 ? 0 : 1] = true;
        break;
      default:
        if (port.controlId == kSpeechModelControl || port.controlId == kLinearControl ||
            port.controlId == kExponentControl)
          modelChanged = true;
        else
          ApplyPort(i, settings_.ports);
        break;
    }
  }
  if (shelfChanged[0]) ApplyShelf(25, settings_.ports);
  if (shelfChanged[1]) ApplyShelf(26, settings_.ports);
  if (modelChanged) ApplySpeechModel(settings_.ports);
  if (hidden != settings_.hidden) ApplyHidden(hidden);
}

void EffectCore::ApplyPort(int index, const PortValues& ports) {
  const ControlPort& port = kControlPorts[index];
  const double value = ports.value[index];
  switch (port.kind) {
    case PortKind::Number:
      // "Super-Gaussian ... (mu)" and "(n)" go with the speech model.
      if (port.controlId != kLinearControl && port.controlId != kExponentControl)
        SetDouble(*effect_, port.controlId, value);
      break;
    case PortKind::List:
      if (port.controlId == kSpeechModelControl)
        ApplySpeechModel(ports);
      else
        SetInt(*effect_, port.controlId, PortInt(value));
      break;
    case PortKind::Toggle:
      // "Bypass" has no equality test of its own: switching it off restarts the output gain.
      if ((PortInt(value) != 0) != (GetInt(*effect_, port.controlId) != 0))
        SetInt(*effect_, port.controlId, PortInt(value) != 0 ? 1 : 0);
      break;
    case PortKind::ShelfFrequency:
      ApplyShelf(port.controlId, ports);
      break;
    case PortKind::ShelfGain:
    case PortKind::ShelfOrder:  // with the frequency: one triple
    case PortKind::Trigger:     // pressed only when it rises
    case PortKind::FrameSize:   // made first, at creation
    case PortKind::History:
      break;
  }
}

void EffectCore::ApplyShelf(int32_t controlId, const PortValues& ports) {
  double triple[3] = {ports.value[PortIndex(controlId, PortKind::ShelfFrequency)],
                      ports.value[PortIndex(controlId, PortKind::ShelfGain)],
                      ports.value[PortIndex(controlId, PortKind::ShelfOrder)]};
  effect_->SetControlValue(controlId, triple);
}

// The speech model first: models 1 to 3 bring their own shape values. The panel takes mu and n
// only with "Super-Gaussian (user set)" (it disables them otherwise); so do the ports.
void EffectCore::ApplySpeechModel(const PortValues& ports) {
  const int32_t model = PortInt(ports.value[PortIndex(kSpeechModelControl, PortKind::List)]);
  SetInt(*effect_, kSpeechModelControl, model);
  if (model != 0) return;
  SetDouble(*effect_, kLinearControl, ports.value[PortIndex(kLinearControl, PortKind::Number)]);
  SetDouble(*effect_, kExponentControl, ports.value[PortIndex(kExponentControl, PortKind::Number)]);
}

void EffectCore::ApplyHidden(const HiddenSettings& hidden) {
  settings_.hidden = hidden;
  SetDouble(*effect_, 6, hidden.cleanPowerSmooth);
  SetInt(*effect_, 10, hidden.fixedBias);
  SetDouble(*effect_, 11, hidden.biasSmooth);
  double gains[kBandGainCount];
  std::copy(hidden.bandGainsDb, hidden.bandGainsDb + kBandGainCount, gains);
  effect_->SetControlValue(15, gains);
  // No equality test of its own: set only when it changes.
  if (GetInt(*effect_, 17) != hidden.bandWeightsOn) SetInt(*effect_, 17, hidden.bandWeightsOn);
}

void EffectCore::Run(const float* const* in, float* const* out, uint32_t count) {
  rebuffer_.Run(in, out, count, [this](const double* const* frameIn, double* const* frameOut) {
    ProcessFrame(frameIn, frameOut);
  });
}

void EffectCore::ProcessFrame(const double* const* in, double* const* out) {
  const int n = frameSize_;
  for (int c = 0; c < channels_; ++c) {
    double* scaled = scaledIn_[c].data();
    for (int i = 0; i < n; ++i) scaled[i] = in[c][i] * kSampleScale;
  }
  effect_->Process(inPinList_.data(), outPinList_.data());
  for (int c = 0; c < channels_; ++c) {
    const double* scaled = scaledOut_[c].data();
    for (int i = 0; i < n; ++i) out[c][i] = scaled[i] * kInverseScale;
  }
}

double EffectCore::ReadControl(int32_t id, int component) const {
  double values[3] = {};
  if (id == 25 || id == 26) {
    effect_->GetControlValue(id, values);
    return values[component];
  }
  for (const ControlPort& port : kControlPorts) {
    if (port.controlId != id) continue;
    if (port.kind == PortKind::Number) return GetDouble(*effect_, id);
    return GetInt(*effect_, id);
  }
  return GetDouble(*effect_, id);
}
