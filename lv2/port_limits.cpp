/*
 * Finds a port's range by its kind and clamps the host's value to it, mostly from the control
 * catalogue.
 */
#include "lv2/port_limits.h"

#include <algorithm>
#include <cmath>

#include "binding/settings_sets.h"
#include "controls/control_catalogue.h"
#include "lv2/port_value.h"

PortLimits LimitsOfPort(int index, int32_t sampleRate) {
  const ControlPort& port = kControlPorts[index];
  // Dereferenced unchecked: every controlId in kControlPorts must be in the catalogue.
  const ControlInfo& control = *FindControl(port.controlId);
  // The by-rate choices: 0 and -1 .. -(number of named sets).
  const double byRate = -static_cast<double>(SettingsSets().size());
  switch (port.kind) {
    case PortKind::Number:
      return {control.lowest, control.highest};
    case PortKind::List: {
      // The entries need not be sorted; a value between two of them passes unchanged.
      const ListEntries& entries = *control.entries;
      const auto [lowest, highest] =
          std::minmax_element(entries.values, entries.values + entries.count);
      return {static_cast<double>(*lowest), static_cast<double>(*highest)};
    }
    case PortKind::Toggle:
    case PortKind::Trigger:
      return {0.0, 1.0};
    case PortKind::ShelfFrequency:
    case PortKind::ShelfGain:
    case PortKind::ShelfOrder: {
      const ValueLimits limits = LimitsOf(control, PortComponent(port), sampleRate);
      return {limits.lowest, limits.highest};
    }
    case PortKind::FrameSize:
      // With 3 named sets the range starts at -3, which ChosenSet maps to index 2, the last set.
      return {byRate, static_cast<double>(kMaxFrameSize)};
    case PortKind::History:
      return {byRate, static_cast<double>(kMaxHistory)};
  }
  return {0.0, 0.0};
}

double LimitedPortValue(int index, float value, double previous, int32_t sampleRate) {
  // Must precede the clamp, which would let a NaN through.
  if (!std::isfinite(value)) return previous;
  const PortLimits limits = LimitsOfPort(index, sampleRate);
  // 0.7f becomes the double 0.7 first, so the limits are compared with the decimal.
  return std::clamp(DecimalValue(value), limits.lowest, limits.highest);
}
