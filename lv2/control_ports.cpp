#include "lv2/control_ports.h"

#include <cstring>

int FindControlPort(const char* symbol) {
  for (int i = 0; i < kControlPortCount; ++i)
    if (std::strcmp(kControlPorts[i].symbol, symbol) == 0) return i;
  return -1;
}

bool PortRebuilds(const ControlPort& port) {
  switch (port.kind) {
    case PortKind::FrameSize:
    case PortKind::History:
    case PortKind::ShelfOrder:
    case PortKind::Trigger:
      return true;
    default:
      return false;
  }
}
