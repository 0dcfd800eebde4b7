#include "lv2/effect_readback.h"

#include "host/plug_in.h"

namespace {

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

EffectSettings ReadEffectSettings(PlugIn& effect) {
  EffectSettings settings;
  for (int i = 0; i < kControlPortCount; ++i) {
    const ControlPort& port = kControlPorts[i];
    double& value = settings.ports.value[i];
    switch (port.kind) {
      case PortKind::Number:
        value = GetDouble(effect, port.controlId);
        break;
      case PortKind::List:
      case PortKind::Toggle:
        value = GetInt(effect, port.controlId);
        break;
      case PortKind::ShelfFrequency:
      case PortKind::ShelfGain:
      case PortKind::ShelfOrder: {
        double triple[3] = {};
        effect.GetControlValue(port.controlId, triple);
        const int component = port.kind == PortKind::ShelfFrequency ? 0
                              : port.kind == PortKind::ShelfGain    ? 1
                                                                    : 2;
        value = triple[component];
        break;
      }
      case PortKind::Trigger:
      case PortKind::FrameSize:
      case PortKind::History:
        value = 0.0;
        break;
    }
  }
  HiddenSettings& hidden = settings.hidden;
  hidden.cleanPowerSmooth = GetDouble(effect, 6);
  hidden.fixedBias = GetInt(effect, 10);
  hidden.biasSmooth = GetDouble(effect, 11);
  effect.GetControlValue(15, hidden.bandGainsDb);
  hidden.bandWeightsOn = GetInt(effect, 17);
  return settings;
}
