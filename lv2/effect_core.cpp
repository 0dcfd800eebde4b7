// The effect behind the LV2 plug-in: an Engine at the plug-in's rate and channel count, with
// samples at full scale 1, and its Controls, through which every port change goes as a change of
// the control would on the effect's panel.
#include "lv2/effect_core.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "controls/control_ids.h"
#include "lv2/effect_readback.h"
#include "lv2/set_ports.h"

namespace {

int32_t PortInt(double value) {
  if (!(value == value)) return 0;
  return static_cast<int32_t>(std::lround(std::clamp(value, -2147483647.0, 2147483647.0)));
}

int PortIndex(int32_t controlId, PortKind kind) {
  for (int i = 0; i < kControlPortCount; ++i)
    if (kControlPorts[i].controlId == controlId && kControlPorts[i].kind == kind) return i;
  return -1;
}

void SetInt(Controls& controls, int32_t id, int32_t value) {
  controls.SetValue(id, &value);
}
void SetDouble(Controls& controls, int32_t id, double value) {
  controls.SetValue(id, &value);
}

// Every other effect made processes a frame that a host block completes at the start of the
// next block: instances that a host starts together (tracks of one session) then do their
// frames' work in two host blocks instead of all in one, with the same output.
StreamingEffect::FrameTiming NextFrameTiming() {
  static std::atomic<unsigned> made{0};
  return made.fetch_add(1, std::memory_order_relaxed) % 2 == 0
             ? StreamingEffect::FrameTiming::kAtOnce
             : StreamingEffect::FrameTiming::kNextCall;
}

}  // namespace

std::unique_ptr<EffectCore> EffectCore::Create(int32_t sampleRate, int channels,
                                               const EffectSettings* settings,
                                               bool algorithmReset) {
  try {
    std::unique_ptr<EffectCore> core(new EffectCore(sampleRate, channels));
    const Engine& engine = core->stream_.engine();
    Controls& controls = core->controls_;
    const EffectSettings chosen = settings != nullptr ? *settings : ReadEffectSettings(controls);
    const PortValues& ports = chosen.ports;

    // The frame size first, then the history at that size: before the allocation, which then
    // builds the engine once at them.
    const int32_t ownFrameSize = engine.settings.internalFrameSize;
    SetInt(controls, 0,
           RequestedFrameSize(ports.value[PortIndex(0, PortKind::FrameSize)], sampleRate,
                              ownFrameSize));
    SetInt(controls, 4,
           RequestedHistory(ports.value[PortIndex(4, PortKind::History)], sampleRate,
                            engine.settings.internalFrameSize));
    if (!core->stream_.Allocate()) return nullptr;
    core->settings_ = chosen;
    for (int i = 0; i < kControlPortCount; ++i) {
      const PortKind kind = kControlPorts[i].kind;
      if (kind != PortKind::FrameSize && kind != PortKind::History) core->ApplyPort(i, ports);
    }
    core->ApplyHidden(chosen.hidden);
    if (algorithmReset) SetInt(controls, kResetControl, 1);
    if (!core->stream_.Start(NextFrameTiming())) return nullptr;
    return core;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

EffectSettings EffectCore::OwnSettings(int32_t sampleRate, int channels) {
  const StreamingEffect fresh(sampleRate, channels);
  return ReadEffectSettings(fresh.controls());
}

EffectSettings EffectCore::StartSettings(int32_t sampleRate, int channels) {
  EffectSettings settings = OwnSettings(sampleRate, channels);
  settings.ports = SetPortValues(settings.ports, StartSetIndex());
  settings.hidden = SetHiddenValues(settings.hidden, StartSetIndex());
  return settings;
}

EffectCore::EffectCore(int32_t sampleRate, int channels) : stream_(sampleRate, channels) {}

bool EffectCore::NeedsRebuild(const PortValues& ports) const {
  for (int i = 0; i < kControlPortCount; ++i) {
    if (!PortRebuilds(kControlPorts[i])) continue;
    if (kControlPorts[i].kind == PortKind::Trigger) continue;  // pressed, not held
    if (ports.value[i] != settings_.ports.value[i]) return true;
  }
  return false;
}

void EffectCore::ApplyLive(const PortValues& ports, const HiddenSettings& hidden) {
  // A frame that the last block completed takes the settings it was completed with.
  stream_.FinishFrame();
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
        SetDouble(controls_, port.controlId, value);
      break;
    case PortKind::List:
      if (port.controlId == kSpeechModelControl)
        ApplySpeechModel(ports);
      else
        SetInt(controls_, port.controlId, PortInt(value));
      break;
    case PortKind::Toggle:
      // "Bypass" has no equality test of its own: switching it off restarts the output gain.
      if ((PortInt(value) != 0) != (stream_.engine().settings.bypass != 0))
        SetInt(controls_, port.controlId, PortInt(value) != 0 ? 1 : 0);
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
  controls_.SetValue(controlId, triple);
}

// The speech model first: models 1 to 3 bring their own shape values. The panel takes mu and n
// only with "Super-Gaussian (user set)" (it disables them otherwise); so do the ports.
void EffectCore::ApplySpeechModel(const PortValues& ports) {
  const int32_t model = PortInt(ports.value[PortIndex(kSpeechModelControl, PortKind::List)]);
  SetInt(controls_, kSpeechModelControl, model);
  if (model != MODEL_SG_USER) return;
  SetDouble(controls_, kLinearControl, ports.value[PortIndex(kLinearControl, PortKind::Number)]);
  SetDouble(controls_, kExponentControl,
            ports.value[PortIndex(kExponentControl, PortKind::Number)]);
}

void EffectCore::ApplyHidden(const HiddenSettings& hidden) {
  settings_.hidden = hidden;
  SetDouble(controls_, 6, hidden.cleanPowerSmooth);
  SetInt(controls_, 10, hidden.fixedBias);
  SetDouble(controls_, 11, hidden.biasSmooth);
  double gains[kBandGainCount];
  std::copy(hidden.bandGainsDb, hidden.bandGainsDb + kBandGainCount, gains);
  controls_.SetValue(15, gains);
  // No equality test of its own: set only when it changes.
  if (stream_.engine().settings.bandWeightsOn != hidden.bandWeightsOn)
    SetInt(controls_, 17, hidden.bandWeightsOn);
  SetDouble(controls_, 30, hidden.quietLevelDb);
  SetDouble(controls_, 31, hidden.lowBandBias);
}

void EffectCore::Run(const float* const* in, float* const* out, uint32_t count) {
  stream_.Run(in, out, count);
}

double EffectCore::ReadControl(int32_t id, int component) const {
  if (id == 25 || id == 26) {
    double values[3] = {};
    controls_.GetValue(id, values);
    return values[component];
  }
  return controls_.Number(id);
}
