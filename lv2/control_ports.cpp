/*
 * Links each control port to its catalogue entry: a port names a control and, for the three shelf
 * kinds, one component of it, and both together decide its symbol and whether a change rebuilds.
 */
#include "lv2/control_ports.h"

#include <cstring>

#include "controls/control_catalogue.h"

int PortComponent(const ControlPort& port) {
  switch (port.kind) {
    case PortKind::ShelfFrequency:
      return 0;
    case PortKind::ShelfGain:
      return 1;
    case PortKind::ShelfOrder:
      return 2;
    default:
      return -1;
  }
}

const char* PortSymbol(const ControlPort& port) {
  // The port's controlId must be in the catalogue, as the result is dereferenced at once.
  const ControlInfo& control = *FindControl(port.controlId);
  const int component = PortComponent(port);
  return component < 0 ? control.symbol : control.components[component].symbol;
}

int FindControlPort(const char* symbol) {
  for (int i = 0; i < kControlPortCount; ++i)
    if (std::strcmp(PortSymbol(kControlPorts[i]), symbol) == 0) return i;
  return -1;
}

bool PortRebuilds(const ControlPort& port) {
  return ChangeRebuilds(*FindControl(port.controlId), PortComponent(port));
}
