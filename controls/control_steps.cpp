// StepValue: the fine step of four continuous controls. The incoming double only gives the
// direction; the stepped value is handed back for the binding to set.
#include <cmath>

#include "controls/control_values.h"
#include "controls/controls.h"

namespace {

struct SteppedControl {
  int32_t id;
  double step;
};

const SteppedControl kSteppedControls[] = {{1, 0.01}, {7, 0.1}, {20, 0.01}, {21, 0.01}};

// Below this magnitude a stored parameter is taken as exactly zero.
constexpr double kZeroSnap = 1e-6;

}  // namespace

int32_t Controls::StepValue(int32_t id, void* value) {
  if (value == nullptr) return 0;
  for (const SteppedControl& control : kSteppedControls) {
    if (control.id != id) continue;
    const double direction = ReadDouble(value);
    if (!std::isfinite(direction)) return 0;
    double& stored = engine_.settings.*FindControl(id)->doubleField;
    if (direction > 0.0) WriteDouble(value, stored + control.step);
    if (direction < 0.0) WriteDouble(value, stored - control.step);
    // Nothing is reported and no derived setting follows: the binding sets the stepped value.
    if (std::fabs(stored) < kZeroSnap) stored = 0.0;
    return 1;
  }
  return 0;
}
