/*
 * Fills an EffectSettings by walking the port table and asking the controls for each value. The
 * same GetValue call fills an int, a double or an array, so the storage passed must match the
 * control's own type, which the port's kind selects.
 */
#include "lv2/effect_readback.h"

#include "controls/controls.h"

namespace {

int32_t GetInt(const Controls& controls, int32_t id) {
  int32_t value = 0;
  controls.GetValue(id, &value);
  return value;
}

double GetDouble(const Controls& controls, int32_t id) {
  double value = 0.0;
  controls.GetValue(id, &value);
  return value;
}

}  // namespace

EffectSettings ReadEffectSettings(const Controls& controls) {
  EffectSettings settings;
  for (int i = 0; i < kControlPortCount; ++i) {
    const ControlPort& port = kControlPorts[i];
    double& value = settings.ports.value[i];
    switch (port.kind) {
      case PortKind::Number:
        value = GetDouble(controls, port.controlId);
        break;
      case PortKind::List:
      case PortKind::Toggle:
        value = GetInt(controls, port.controlId);
        break;
      case PortKind::ShelfFrequency:
      case PortKind::ShelfGain:
      case PortKind::ShelfOrder: {
        // GetValue fills all three values, so each shelving port reads the whole triple and keeps
        // its own: port 7, the order of control 25, takes triple[2].
        double triple[3] = {};
        controls.GetValue(port.controlId, triple);
        value = triple[PortComponent(port)];
        break;
      }
      case PortKind::Trigger:
      case PortKind::FrameSize:
      case PortKind::History:
        // A trigger holds no value; for the other two, 0 lets RequestedFrameSize and
        // RequestedHistory choose again at any sample rate.
        value = 0.0;
        break;
    }
  }
  HiddenSettings& hidden = settings.hidden;
  hidden.cleanPowerSmooth = GetDouble(controls, 6);
  hidden.fixedBias = GetInt(controls, 10);
  hidden.biasSmooth = GetDouble(controls, 11);
  controls.GetValue(15, hidden.bandGainsDb);
  hidden.bandWeightsOn = GetInt(controls, 17);
  hidden.quietLevelDb = GetDouble(controls, 30);
  hidden.lowBandBias = GetDouble(controls, 31);
  return settings;
}
