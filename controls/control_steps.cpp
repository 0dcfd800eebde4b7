// StepControlValue: the host's fine step of four continuous controls. The incoming double only
// gives the direction; the stepped value is handed back for the host to set.
#include <cmath>

#include "controls/control_values.h"
#include "host/plug_in.h"

namespace {

struct SteppedControl {
  int32_t id;
  double PlugIn::*field;
  double step;
};

const SteppedControl kSteppedControls[] = {
    {1, &PlugIn::alphaSnr, 0.01},
    {7, &PlugIn::outputGainDb, 0.1},
    {20, &PlugIn::gainTimeSmooth, 0.01},
    {21, &PlugIn::irTimeSmooth, 0.01},
};

// Below this magnitude a stored parameter is taken as exactly zero.
constexpr double kZeroSnap = 1e-6;

}  // namespace

int32_t PlugIn::StepControlValue(int32_t a, int32_t b, int32_t id, void* value) {
  if (a != 2 || b != 1 || value == nullptr) return 0;
  for (const SteppedControl& control : kSteppedControls) {
    if (control.id != id) continue;
    const double direction = ReadDouble(value);
    if (!std::isfinite(direction)) return 0;
    double& stored = this->*control.field;
    // 1.
    if (direction > 0.0) WriteDouble(value, stored + control.step);
    if (direction < 0.0) WriteDouble(value, stored - control.step);
    // 2. Nothing is notified and no derived field follows: the host sets the stepped value.
    if (std::fabs(stored) < kZeroSnap) stored = 0.0;
    // 3.
    return 1;
  }
  return 0;
}
