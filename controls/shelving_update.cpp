// A change of one shelving filter's triple: frequency, gain in dB and order, each limited.
#include <algorithm>

#include "controls/controls.h"
#include "dsp/shelving_design.h"

namespace {

constexpr int kMinShelfOrder = 1;
constexpr double kMaxShelfGainDb = 48.0;

}  // namespace

bool Controls::UpdateShelf(Shelf shelf, double value[3]) {
  ShelfSettings& params = engine_.settings.ShelfOf(shelf);
  bool changed = false;

  // The frequency stays below half the sample rate. The lower bound is applied last, so that
  // even a nonsensical rate below 4 Hz leaves a positive frequency.
  if (value[0] != params.frequency) {
    const double highest = engine_.settings.sampleRate / 2.0 - 1.0;
    value[0] = std::max(std::min(value[0], highest), 1.0);
    params.frequency = value[0];
    changed = true;
  }
  if (value[1] != params.gainDb) {
    value[1] = std::clamp(value[1], -kMaxShelfGainDb, kMaxShelfGainDb);
    params.gainDb = value[1];
    changed = true;
  }
  // The order is limited as a double, written back, then truncated.
  if (value[2] != static_cast<double>(params.order)) {
    value[2] = std::clamp(value[2], static_cast<double>(kMinShelfOrder),
                          static_cast<double>(kMaxShelfOrder));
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
