/*
 * Each accessor hands Controls the address of a local of its own type; a getter returns 0 if
 * GetValue leaves that local unwritten.
 */
#include "binding/controls_target.h"

#include "controls/controls.h"

void ControlsTarget::SetInt(int32_t id, int32_t value) {
  controls_.SetValue(id, &value);
}

void ControlsTarget::SetDouble(int32_t id, double value) {
  controls_.SetValue(id, &value);
}

int32_t ControlsTarget::GetInt(int32_t id) {
  int32_t value = 0;
  controls_.GetValue(id, &value);
  return value;
}

double ControlsTarget::GetDouble(int32_t id) {
  double value = 0;
  controls_.GetValue(id, &value);
  return value;
}
