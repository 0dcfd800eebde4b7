// The parts of the engine that follow a change of settings without a new allocation: the
// shelving designs, the Kaiser taper, the band weights and the low bands' bias.
#include <algorithm>

#include "dsp/kaiser_window.h"
#include "dsp/low_band_bias.h"
#include "dsp/shelving_design.h"
#include "engine/engine.h"

void Engine::DesignShelf(Shelf shelf) {
  const ShelfSettings& params = settings.ShelfOf(shelf);
  // The designs write one set of taps per section; an order outside 1..10 (which the control
  // change never stores) would overrun them.
  if (params.order < 1 || params.order > kMaxShelfOrder) return;
  SectionTaps taps[kMaxShelfSections];
  const int sections =
      shelf == Shelf::Low
          ? DesignLowShelf(params.frequency, params.gainDb, params.order, settings.sampleRate, taps)
          : DesignHighShelf(params.frequency, params.gainDb, params.order, settings.sampleRate,
                            taps);
  // The states exist for every channel unless their allocation failed; the bounds follow the
  // states that are actually there.
  for (ChannelState& channel : channels) {
    ShelfSections& states = channel.ShelfOf(shelf);
    for (int i = 0; i < sections; ++i) {
      if (static_cast<size_t>(i) < states.downStream.size()) states.downStream[i].SetTaps(taps[i]);
      if (static_cast<size_t>(i) < states.upStream.size()) states.upStream[i].SetTaps(taps[i]);
    }
  }
}

void Engine::ClearShelfDelays() {
  for (ChannelState& channel : channels) {
    for (ShelfSections* shelf : {&channel.lpShelf, &channel.hpShelf}) {
      for (std::vector<IirSection>* states : {&shelf->upStream, &shelf->downStream}) {
        for (IirSection& section : *states) section.ClearDelay();
      }
    }
  }
}

void Engine::RebuildKaiserWindow() {
  // Here the parameter is used at full precision (the allocation rounds it).
  const int N = settings.internalFrameSize;
  if (kaiserWindow.size() != static_cast<size_t>(N)) return;
  std::fill(kaiserWindow.begin(), kaiserWindow.end(), 1.0);
  ApplyKaiserWindow(kaiserWindow.data(), N, settings.kaiserParam);
}

void Engine::RebuildBandWeights() {
  const int K = settings.binCount;
  if (bandWeights.size() != static_cast<size_t>(K)) return;
  BuildBandWeights(settings.bandGainsDb, bandCentreFreqs, K, settings.sampleRate,
                   bandWeights.data());
}

void Engine::RebuildLowBandBias() {
  const int K = settings.binCount, L = settings.fftLength;
  // Without the buffer (the engine is not allocated) or with no factor, no bin is changed.
  if (lowBandBias.size() != static_cast<size_t>(K) || settings.lowBandBias == 1.0) {
    lowBandBins = 0;
    return;
  }
  lowBandBins = LowBandBins(K, L, settings.sampleRate);
  BuildLowBandBias(settings.lowBandBias, K, L, settings.sampleRate, lowBandBias.data());
}
