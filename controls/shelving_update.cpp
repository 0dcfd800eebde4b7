#include "controls/shelving_update.h"

#include <algorithm>

#include "dsp/shelving_design.h"

namespace {

constexpr int kMinShelfOrder = 1;
constexpr double kMaxShelfGainDb = 48.0;

}  // namespace

bool UpdateShelf(PlugIn& effect, Shelf shelf, double value[3]) {
  ShelvingParams& params = effect.ShelfParams(shelf);
  bool changed = false;

  // 1. The frequency stays below half the sample rate. The lower bound is applied last, so
  // that even a nonsensical rate below 4 Hz leaves a positive frequency.
  if (value[0] != params.frequency) {
    const double highest = effect.sampleRate / 2.0 - 1.0;
    value[0] = std::max(std::min(value[0], highest), 1.0);
    params.frequency = value[0];
    changed = true;
  }
  // 2.
  if (value[1] != params.gainDb) {
    value[1] = std::clamp(value[1], -kMaxShelfGainDb, kMaxShelfGainDb);
    params.gainDb = value[1];
    changed = true;
  }
  // 3. The order is limited as a double, written back, then truncated.
  if (value[2] != static_cast<double>(params.order)) {
    value[2] = std::clamp(value[2], static_cast<double>(kMinShelfOrder),
                          static_cast<double>(kMaxShelfOrder));
    params.order = static_cast<int32_t>(value[2]);
    params.oddOrder = params.order % 2;
    const int32_t sections = params.order / 2 + params.oddOrder;
    if (sections != params.sectionCount) {
      effect.DestroyFilterStates(shelf);
      params.sectionCount = sections;
      effect.CreateFilterStates(shelf);
    }
    changed = true;
  }
  // 4.
  if (changed) effect.DesignShelf(shelf);
  return changed;
}

void PlugIn::DesignShelf(Shelf shelf) {
  ShelvingParams& params = ShelfParams(shelf);
  // The designs write one set of taps per section; an order outside 1..10 (which the control
  // change never stores) would overrun them.
  if (params.order < kMinShelfOrder || params.order > kMaxShelfOrder) return;
  SectionTaps taps[kMaxShelfSections];
  const int sections =
      shelf == Shelf::Low
          ? DesignLowShelf(params.frequency, params.gainDb, params.order, sampleRate, taps)
          : DesignHighShelf(params.frequency, params.gainDb, params.order, sampleRate, taps);
  // The states exist for every channel unless their allocation failed; the bounds follow the
  // states that are actually there.
  for (int i = 0; i < sections; ++i) {
    for (size_t c = 0; c < params.downStream.size() && c < params.upStream.size(); ++c) {
      if (static_cast<size_t>(i) < params.downStream[c].size()) {
        params.downStream[c][i].SetTaps(taps[i]);
      }
      if (static_cast<size_t>(i) < params.upStream[c].size())
        params.upStream[c][i].SetTaps(taps[i]);
    }
  }
}
