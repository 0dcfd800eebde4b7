// Creation, release, resizing and reset of the engine's buffers and filter states.
//
// Two groups of storage: the frame-shared buffers and each channel's buffers and history depend
// on N (and D); the channel records themselves, with their activity, fade flag and shelving
// section states, depend only on C and the shelving orders. A frame-size change rebuilds the
// first group, a channel-count change the second. The buffers and histories of both lie in one
// block (BuildStorage), laid out anew whenever one of them is rebuilt, the others carried over;
// a rebuild whose layout fits the block held lays it out there, without new pages.
// An allocation that fails releases what it was building and leaves `engineReady` false, so
// Process never touches a half-built engine.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>

#include "dsp/cache_lines.h"
#include "dsp/kaiser_window.h"
#include "dsp/unit_circle.h"
#include "engine/engine.h"
#include "engine/int_conversion.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kNoiseFloor = 1e-18;
constexpr double kMaxHistoryBytes = 8589934592.0;

// Frees the storage. (buffer = {} would assign an empty list and keep the storage.)
template <typename T>
void Free(std::vector<T>& buffer) {
  std::vector<T>().swap(buffer);
}

// The smoothing parameter of the first frame of a run, (c - 1) / (c + 1) with c = 0.4 fs / N.
// A rate below zero (taken as the host reports it) would give a parameter outside -1..1, and
// the noise estimate's first smoothing would then drive the smoothed power negative: such a
// rate smooths as the lowest positive rate does.
double FirstFrameSmoothing(int32_t rate, int32_t N) {
  const double c = std::max(0.4 * rate / N, 0.0);
  return (c - 1.0) / (c + 1.0);
}

}  // namespace

EngineSettings DefaultSettings(int32_t sampleRate) {
  EngineSettings settings;
  settings.sampleRate = sampleRate;
  // N from the sample rate alone; L and K follow.
  settings.internalFrameSize = InitialFrameSize(sampleRate);
  settings.fftLength = 2 * settings.internalFrameSize;
  settings.binCount = settings.fftLength / 2 + 1;
  // The internal frames in 1.5 s, plus one half, rounded up.
  const double fs = sampleRate;
  const double frames = std::ceil(1.5 * fs / settings.internalFrameSize + 0.5);
  settings.historyLength = static_cast<int32_t>(std::max(1.0, std::min(frames, 2147483647.0)));
  // The settings not given by the field initialisers.
  settings.lpShelf.frequency = 50.0;
  settings.hpShelf.frequency = std::min(fs / 2.0, 6000.0);
  settings.outputGain = std::pow(10.0, settings.outputGainDb / 20.0);
  settings.lowThreshold = std::pow(10.0, settings.lowThresholdDb / 20.0);
  settings.transientFrames =
      static_cast<int32_t>(std::floor(fs * settings.transientSeconds / settings.internalFrameSize));
  return settings;
}

int32_t TransientFrames(const EngineSettings& settings) {
  return TruncateToInt32(
      std::floor(settings.transientSeconds * settings.sampleRate / settings.internalFrameSize));
}

Engine::Engine() : settings(DefaultSettings(0)) {
  FillThirdOctaveTables(bandCentreFreqs, bandNominalFreqs);
}

bool Engine::EngineComplete() const {
  const size_t C = static_cast<size_t>(settings.channelCount);
  if (fftPlan.Empty() || outputFrame.empty() || channels.size() != C) return false;
  const size_t lowSections = static_cast<size_t>(settings.lpShelf.sectionCount);
  const size_t highSections = static_cast<size_t>(settings.hpShelf.sectionCount);
  for (const ChannelState& channel : channels) {
    if (channel.irState.empty() || channel.psdHistory.Empty()) return false;
    if (channel.lpShelf.upStream.size() != lowSections ||
        channel.lpShelf.downStream.size() != lowSections ||
        channel.hpShelf.upStream.size() != highSections ||
        channel.hpShelf.downStream.size() != highSections) {
      return false;
    }
  }
  return true;
}

bool Engine::Allocate() {
  allocated = true;
  // The channel records first, so that AllocateEngine lays out every buffer in one block.
  if (!AllocateChannels() || !AllocateEngine()) return false;
  Reset();
  return true;
}

void Engine::Release() {
  ReleaseEngine();
  ReleaseChannels();
  allocated = false;
}

bool Engine::AllocateEngine() {
  const int N = settings.internalFrameSize, L = settings.fftLength, K = settings.binCount;
  try {
    // The transform set-up for length L, with its work area.
    const int order = static_cast<int>(std::floor(std::log(L) / std::log(2.0) + 0.0001));
    // Both transforms of length L take their cosines and sines from one circle.
    UnitCircle circle(N);
    const SimdLevel simd = ActiveSimdLevel();
    if (!fftPlan.Init(order, simd, circle) || !zeroPhaseInverse.Init(order, simd, circle))
      throw std::bad_alloc();
  } catch (const std::exception&) {
    ReleaseEngine();
    return false;
  }
  // The frame-shared buffers, with every channel's buffers and history; a history that cannot
  // be had leaves the buffers laid out, and the engine waits for a history that fits.
  const bool complete = AllocateChannelBuffers();
  if (outputFrame.empty()) {
    ReleaseEngine();
    return false;
  }
  try {
    // Square-root Hann window whose squares add to one across the overlap.
    for (int i = 0; i < N; ++i) {
      const double w = std::sqrt(0.5 * (1.0 - std::cos(2.0 * kPi * i / (L - 2))));
      frameWindow[i] = w;
      frameWindow[L - 1 - i] = w;
    }

    // The Kaiser window, with the parameter rounded to single precision (a parameter beyond
    // the single-precision range has no such rounding and is used as it is).
    const double kaiserParam = settings.kaiserParam;
    const double beta =
        std::fabs(kaiserParam) <= FLT_MAX ? static_cast<float>(kaiserParam) : kaiserParam;
    ApplyKaiserWindow(kaiserWindow.data(), N, beta);

    BuildBandWeights(settings.bandGainsDb, bandCentreFreqs, K, settings.sampleRate,
                     bandWeights.data());
    RebuildLowBandBias();

    // The runs of both frequency smoothings, so that Process does not compute their edges per
    // frame (they are laid out again when the sample rate or a selector changes).
    psdRuns.Reserve(K);
    gainRuns.Reserve(K);
    psdRuns.Prepare(K, L, settings.sampleRate, settings.psdSmoothing);
    gainRuns.Prepare(K, L, settings.sampleRate, settings.gainSmoothing);
  } catch (const std::exception&) {
    ReleaseEngine();
    return false;
  }
  engineReady = EngineComplete();
  return complete;
}

void Engine::ReleaseEngine() {
  ReleaseEngineBuffers();
  // Nothing is left in the block.
  storage.Release();
}

void Engine::ReleaseEngineBuffers() {
  engineReady = false;
  fftPlan.Release();
  zeroPhaseInverse.Release();
  psdRuns.Release();
  gainRuns.Release();
  ForEachSharedBuffer([](BufferView& buffer, size_t, double) { buffer = BufferView(); });
  ReleaseChannelBuffers();
}

void Engine::ReleaseChannelBuffers() {
  ReleaseHistory();
  for (ChannelState& channel : channels) {
    ForEachChannelBuffer(channel,
                         [](BufferView& buffer, size_t, double) { buffer = BufferView(); });
  }
}

bool Engine::Resize(int32_t frameSize) {
  // The block stays: the new layout is laid out in it where it fits (BuildStorage).
  ReleaseEngineBuffers();
  settings.internalFrameSize = frameSize;
  settings.fftLength = 2 * frameSize;
  settings.binCount = frameSize + 1;
  frameCounter = 0;
  settings.transientFrames =
      TruncateToInt32(std::floor(settings.sampleRate * settings.transientSeconds / frameSize));
  if (!allocated) return true;  // Allocate builds the engine at the new size
  // The rebuilt buffers hold their allocation values: a zero filter, which would silence a
  // channel until it is next active, and a zero noise estimate, which that frame would divide by.
  // The channels start from their reset values and the first-frame smoothing follows the new N;
  // the output gain ramp and the shared factors run on, as without a rebuild.
  if (!AllocateEngine()) return false;
  initialSmoothing = FirstFrameSmoothing(settings.sampleRate, frameSize);
  for (size_t c = 0; c < channels.size(); ++c) ResetChannel(static_cast<int>(c));
  return true;
}

bool Engine::SetChannelCount(int32_t count) {
  if (!allocated) {
    settings.channelCount = count;
    return true;
  }
  // The release still sees the old count, the allocation the new one.
  ReleaseChannels();
  settings.channelCount = count;
  if (!AllocateChannels()) return false;
  // The rebuilt channels hold their allocation values, among them a zero noise estimate that
  // the next active frame would divide by (0/0, a NaN kept in the history, which a reset does
  // not clear), and a new, zero history that a running frame count would search in full,
  // leaving the noise estimate at its floor for seconds. Every channel is new, so the whole
  // engine is reset here, and the next block is sound whether or not the binding restarts the
  // stream after the new channel count.
  Reset();
  // The new section states are identity sections: load the shelving designs into them, or the
  // shelving settings would silently stop acting.
  DesignShelf(Shelf::Low);
  DesignShelf(Shelf::High);
  return true;
}

bool Engine::SetHistoryLength(int32_t length) {
  // The release still sees the old length, the allocation the new one.
  ReleaseHistory();
  settings.historyLength = length;
  frameCounter = 0;
  for (ChannelState& channel : channels) channel.soundFrames = channel.analysedFrames = 0;
  return !allocated || AllocateHistory();
}

bool Engine::RebuildShelfSections(Shelf shelf) {
  DestroyFilterStates(shelf);
  return CreateFilterStates(shelf);
}

void Engine::SetSampleRate(int32_t rate) {
  settings.sampleRate = rate;
  // The Bark smoothing's runs follow the rate, laid out in the room they have. Without it (the
  // engine is not allocated, or the storage cannot be had) Process computes the runs' edges as
  // it smooths.
  psdRuns.Prepare(settings.binCount, settings.fftLength, rate, settings.psdSmoothing);
  gainRuns.Prepare(settings.binCount, settings.fftLength, rate, settings.gainSmoothing);
  RebuildLowBandBias();
}

void Engine::Reset() {
  frameCounter = 0;
  unityFirstFrame = 1;
  initialSmoothing = FirstFrameSmoothing(settings.sampleRate, settings.internalFrameSize);
  smoothingCorrection = 1.0;
  adaptiveBias = 1.0;
  const double fs = settings.sampleRate;
  settings.transientFrames =
      TruncateToInt32(std::floor(fs * settings.transientSeconds / settings.internalFrameSize));
  outputGainCurrent = 1.0;
  if (!engineReady) return;
  for (int c = 0; c < settings.channelCount; ++c) ResetChannel(c);
  std::fill(periodogram.begin(), periodogram.end(), 0.0);
  std::fill(smoothingOutput.begin(), smoothingOutput.end(), 0.0);
}

void Engine::ResetChannel(int c) {
  ChannelState& channel = channels[c];
  channel.restartFade = 1;
  channel.tailPending = 0;
  channel.soundFrames = channel.analysedFrames = 0;
  std::fill(channel.smoothedGain.begin(), channel.smoothedGain.end(), 1.0);
  std::fill(channel.irState.begin(), channel.irState.end(), 0.0);
  if (!channel.irState.empty()) channel.irState[settings.internalFrameSize / 2] = 1.0;
  for (BufferView* buffer : {&channel.smoothedPsd, &channel.cleanPower, &channel.prioriSnr,
                             &channel.posterioriSnr, &channel.previousHalf, &channel.overlapTail}) {
    std::fill(buffer->begin(), buffer->end(), 0.0);
  }
  std::fill(channel.noisePsd.begin(), channel.noisePsd.end(), kNoiseFloor);
  for (ShelfSections* shelf : {&channel.lpShelf, &channel.hpShelf}) {
    for (IirSection& section : shelf->downStream) section.ClearDelay();
    for (IirSection& section : shelf->upStream) section.ClearDelay();
  }
}

bool Engine::AllocateChannels() {
  try {
    channels = std::vector<ChannelState>(settings.channelCount);
  } catch (const std::exception&) {
    ReleaseChannels();
    return false;
  }
  if (!CreateFilterStates(Shelf::Low) || !CreateFilterStates(Shelf::High)) {
    ReleaseChannels();
    return false;
  }
  return AllocateChannelBuffers();
}

void Engine::ReleaseChannels() {
  // The channels' buffers go with their records; the block keeps its space until the next
  // layout.
  ReleaseHistory();
  Free(channels);
}

bool Engine::AllocateChannelBuffers() {
  // Without the frame-shared buffers there is nothing to size the channels' buffers for yet.
  if (fftPlan.Empty()) return true;
  return BuildStorage();
}

bool Engine::AllocateHistory() {
  return BuildStorage();
}

void Engine::ReleaseHistory() {
  engineReady = false;
  for (ChannelState& channel : channels) channel.psdHistory.Release();
}

template <typename Visit>
void Engine::ForEachSharedBuffer(Visit visit) {
  const size_t N = settings.internalFrameSize, L = settings.fftLength, K = settings.binCount;
  for (BufferView* buffer : {&periodogram, &smoothingOutput, &scratch2, &scratch1, &prioriSnrSum,
                             &rootSnrSum, &secondPeriodogram, &secondSmoothingOutput,
                             &secondScratch1, &commonAmplitude, &bandWeights, &lowBandBias}) {
    visit(*buffer, K, 0.0);
  }
  for (BufferView* buffer : {&outputFrame, &irBuffer, &secondIrBuffer, &frameWindow}) {
    visit(*buffer, L, 0.0);
  }
  // The Kaiser window multiplies a window of ones.
  visit(kaiserWindow, N, 1.0);
}

template <typename Visit>
void Engine::ForEachChannelBuffer(ChannelState& channel, Visit visit) {
  const size_t N = settings.internalFrameSize, L = settings.fftLength, K = settings.binCount;
  for (BufferView* buffer : {&channel.analysisFrame, &channel.pendingSpectrum}) {
    visit(*buffer, L, 0.0);
  }
  for (BufferView* buffer : {&channel.previousHalf, &channel.overlapTail, &channel.irState}) {
    visit(*buffer, N, 0.0);
  }
  for (BufferView* buffer : {&channel.noisePsd, &channel.smoothedPsd, &channel.prioriSnr,
                             &channel.posterioriSnr, &channel.gainRoot, &channel.cleanPower}) {
    visit(*buffer, K, 0.0);
  }
  visit(channel.smoothedGain, K, 1.0);
}

bool Engine::BuildStorage() {
  // The histories of all channels together stay within 8 GiB (and half the address space): an
  // absurd history (from an absurd sample rate) fails like an allocation that cannot be had
  // instead of taking the host's memory, and the buffers are laid out without it. The largest
  // the controls allow, 64 channels of 500 frames of 16385 bins, is 4.2 GB.
  const double bytes =
      static_cast<double>(channels.size()) * settings.historyLength * settings.binCount * 8.0;
  bool historiesFit = bytes <= kMaxHistoryBytes && bytes <= static_cast<double>(SIZE_MAX) / 2.0;
  // Each buffer and each history starts on a cache line.
  size_t history = 0;
  if (historiesFit) {
    try {
      history = WholeLines(PsdHistory::StorageSize(settings.historyLength, settings.binCount));
    } catch (const std::bad_alloc&) {
      historiesFit = false;
    }
  }
  // The histories are built anew: one is built only after its release.
  ReleaseHistory();
  try {
    size_t total = history * channels.size();
    const auto count = [&total](BufferView&, size_t length, double) {
      total += WholeLines(length);
    };
    ForEachSharedBuffer(count);
    for (ChannelState& channel : channels) ForEachChannelBuffer(channel, count);

    // The block held serves again where the new layout fits it and every buffer that keeps its
    // values keeps its place (those that survive a change lie before those that do not, so
    // they do): a rebuild then takes no new pages, which the system would have to fault in and
    // zero. Everything else in it is set to its initial value, where it is not so already.
    bool reuse = storage.Serves(total);
    if (reuse) {
      const double* next = storage.Data();
      const auto inPlace = [&next, &reuse](BufferView& buffer, size_t length, double) {
        if (buffer.size() == length && buffer.data() != next) reuse = false;
        next += WholeLines(length);
      };
      ForEachSharedBuffer(inPlace);
      for (ChannelState& channel : channels) ForEachChannelBuffer(channel, inPlace);
    }
    ZeroedPages block;
    if (reuse) {
      storage.ServeAgain(total);
    } else {
      block.Allocate(total);
    }
    ZeroedPages& target = reuse ? storage : block;
    // The buffers that exist move over with their values (their sizes have not changed: a
    // change of size releases them first); the missing ones take their initial values.
    size_t next = 0;
    const auto place = [&target, &next, reuse](BufferView& buffer, size_t length, double initial) {
      double* const at = target.Data() + next;
      if (buffer.size() == length) {
        if (!reuse) std::copy(buffer.begin(), buffer.end(), at);
      } else if (initial != 0.0) {
        std::fill(at, at + length, initial);
      } else {
        target.Clear(next, next + length);
      }
      buffer = BufferView(at, length);
      next += WholeLines(length);
    };
    ForEachSharedBuffer(place);
    for (ChannelState& channel : channels) ForEachChannelBuffer(channel, place);
    // The histories, and everything after them, are 0; every write outside Process lands among
    // the buffers before them (Process reports its own).
    target.ClearFrom(next);
    target.MarkWritten(next);
    if (historiesFit) {
      for (ChannelState& channel : channels) {
        channel.psdHistory.Allocate(settings.historyLength, settings.binCount,
                                    target.Data() + next);
        next += history;
      }
    }
    if (!reuse) storage = std::move(block);
  } catch (const std::exception&) {
    return false;
  }
  engineReady = EngineComplete();
  return historiesFit;
}

bool Engine::CreateFilterStates(Shelf shelf) {
  const int32_t sections = settings.ShelfOf(shelf).sectionCount;
  try {
    for (ChannelState& channel : channels) {
      ShelfSections& states = channel.ShelfOf(shelf);
      states.upStream.assign(sections, IirSection());
      states.downStream.assign(sections, IirSection());
    }
  } catch (const std::exception&) {
    DestroyFilterStates(shelf);
    return false;
  }
  engineReady = EngineComplete();
  return true;
}

void Engine::DestroyFilterStates(Shelf shelf) {
  engineReady = false;
  for (ChannelState& channel : channels) {
    ShelfSections& states = channel.ShelfOf(shelf);
    Free(states.upStream);
    Free(states.downStream);
  }
}
