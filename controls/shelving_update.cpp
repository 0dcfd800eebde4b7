// A change of one shelving filter's triple: frequency, gain in dB and order, each limited.
#include <algorithm>

#include "controls/controls.h"
#include "dsp/shelving_design.h"

bool Controls::UpdateShelf(Shelf shelf, double value[3]) {
  ShelfSettings& params = engine_.settings.ShelfOf(shelf);
  const ControlInfo& control = *FindControl(shelf == Shelf::Low ? 25 : 26);
  const auto limited = [&](int component, double v) {
    const ValueLimits limits = LimitsOf(control, component, engine_.settings.sampleRate);
    return std::clamp(v, limits.lowest, limits.highest);
  };
  bool changed = false;

  // The frequency stays below half the sample rate; even a nonsensical rate below 4 Hz leaves a
  // positive frequency (the lower limit wins).
  if (value[0] != params.frequency) {
    value[0] = limited(0, value[0]);
    params.frequency = value[0];
    changed = true;
  }
  if (value[1] != params.gainDb) {
    value[1] = limited(1, value[1]);
    params.gainDb = value[1];
    changed = true;
  }
  // The order is limited as a double, written back, then truncated.
  if (value[2] != static_cast<double>(params.order)) {
    value[2] = limited(2, value[2]);
    params.order = static_cast<int32_t>(value[2]);
    params.oddOrder = params.order % 2;
    const int32_t sections = params.order / 2 + params.oddOrder;
    if (sections != params.sectionCount) {
      params.sectionCount = sections;
      engine_.RebuildShelfSections(shelf);
    }
    changed = true;
  }
  if (changed) engine_.DesignShelf(shelf);
  return changed;
}
