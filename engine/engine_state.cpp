// Creation, release, resizing and reset of the engine's buffers and filter states.
//
// Two groups of storage: the frame-shared buffers and each channel's buffers and history depend
// on N (and D); the channel records themselves, with their activity, fade flag and shelving
// section states, depend only on C and the shelving orders. A frame-size change rebuilds the
// first group, a channel-count change the second. An allocation that fails releases what it was
// building and leaves `engineReady` false, so Process never touches a half-built engine.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>

#include "dsp/kaiser_window.h"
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

// N chosen from the sample rate for a new engine.
int32_t InitialFrameSize(int32_t rate) {
  switch (rate) {
    case 32000:
      return 512;
    case 44100:
    case 48000:
      return 1024;
    default:  // 8000 and 16000 Hz, and every other rate
      return 256;
  }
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
  if (!AllocateEngine() || !AllocateChannels()) return false;
  Reset();
  return true;
}

void Engine::Release() {
  ReleaseEngine();
  ReleaseChannels();
}

bool Engine::AllocateEngine() {
  const int N = settings.internalFrameSize, L = settings.fftLength, K = settings.binCount;
  try {
    // The transform set-up for length L, with its work area.
    const int order = static_cast<int>(std::floor(std::log(L) / std::log(2.0) + 0.0001));
    if (!fftPlan.Init(order) || !zeroPhaseInverse.Init(order)) throw std::bad_alloc();

    // The per-bin work arrays and the output frame.
    for (std::vector<double>* buffer :
         {&periodogram, &smoothingOutput, &scratch2, &scratch1, &prioriSnrSum, &rootSnrSum,
          &secondPeriodogram, &secondSmoothingOutput, &secondScratch1}) {
      buffer->assign(K, 0.0);
    }
    outputFrame.assign(L, 0.0);

    // e^(+j pi k / 2): the spectrum of a circular advance by L/4 = N/2 samples.
    advanceFactors.assign(L, 0.0);
    advanceFactors[0] = 1.0;
    for (int k = 1; k <= N - 1; ++k) {
      const double theta = (2.0 * kPi * k / L) * (L / 4.0);
      advanceFactors[2 * k - 1] = std::cos(theta);
      advanceFactors[2 * k] = std::sin(theta);
    }
    advanceFactors[L - 1] = std::cos(kPi * L / 4.0);

    irBuffer.assign(L, 0.0);
    secondIrBuffer.assign(L, 0.0);
    commonAmplitude.assign(K, 0.0);

    // Square-root Hann window whose squares add to one across the overlap.
    frameWindow.assign(L, 0.0);
    for (int i = 0; i < N; ++i) {
      const double w = std::sqrt(0.5 * (1.0 - std::cos(2.0 * kPi * i / (L - 2))));
      frameWindow[i] = w;
      frameWindow[L - 1 - i] = w;
    }

    // The Kaiser window, with the parameter rounded to single precision (a parameter beyond
    // the single-precision range has no such rounding and is used as it is).
    kaiserWindow.assign(N, 1.0);
    const double kaiserParam = settings.kaiserParam;
    const double beta =
        std::fabs(kaiserParam) <= FLT_MAX ? static_cast<float>(kaiserParam) : kaiserParam;
    ApplyKaiserWindow(kaiserWindow.data(), N, beta);

    bandWeights.assign(K, 0.0);
    BuildBandWeights(settings.bandGainsDb, bandCentreFreqs, K, settings.sampleRate,
                     bandWeights.data());

    // The runs of the Bark smoothing, so that Process does not compute their edges per frame
    // (they are prepared again when the sample rate changes).
    barkRuns.Prepare(K, L, settings.sampleRate);
  } catch (const std::exception&) {
    ReleaseEngine();
    return false;
  }
  return AllocateChannelBuffers();
}

void Engine::ReleaseEngine() {
  engineReady = false;
  fftPlan.Release();
  zeroPhaseInverse.Release();
  barkRuns.Release();
  for (std::vector<double>* buffer :
       {&bandWeights, &kaiserWindow, &frameWindow, &periodogram, &smoothingOutput, &scratch1,
        &scratch2, &prioriSnrSum, &rootSnrSum, &irBuffer, &commonAmplitude, &outputFrame,
        &advanceFactors, &secondPeriodogram, &secondSmoothingOutput, &secondScratch1,
        &secondIrBuffer}) {
    Free(*buffer);
  }
  ReleaseChannelBuffers();
}

void Engine::ReleaseChannelBuffers() {
  ReleaseHistory();
  for (ChannelState& channel : channels) {
    for (std::vector<double>* buffer :
         {&channel.analysisFrame, &channel.previousHalf, &channel.noisePsd, &channel.smoothedPsd,
          &channel.prioriSnr, &channel.posterioriSnr, &channel.cleanPower, &channel.smoothedGain,
          &channel.overlapTail, &channel.irState}) {
      Free(*buffer);
    }
  }
}

bool Engine::Resize(int32_t frameSize) {
  ReleaseEngine();
  settings.internalFrameSize = frameSize;
  settings.fftLength = 2 * frameSize;
  settings.binCount = frameSize + 1;
  frameCounter = 0;
  settings.transientFrames =
      TruncateToInt32(std::floor(settings.sampleRate * settings.transientSeconds / frameSize));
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
  return AllocateHistory();
}

bool Engine::RebuildShelfSections(Shelf shelf) {
  DestroyFilterStates(shelf);
  return CreateFilterStates(shelf);
}

void Engine::SetSampleRate(int32_t rate) {
  settings.sampleRate = rate;
  // The Bark smoothing runs follow the rate. Without them (the engine is not allocated, or the
  // storage cannot be had) Process computes the runs' edges as it smooths.
  if (!fftPlan.Empty()) {
    try {
      barkRuns.Prepare(settings.binCount, settings.fftLength, rate);
    } catch (const std::exception&) {
      barkRuns.Release();
    }
  }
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
  std::fill(channel.smoothedGain.begin(), channel.smoothedGain.end(), 1.0);
  std::fill(channel.irState.begin(), channel.irState.end(), 0.0);
  if (!channel.irState.empty()) channel.irState[settings.internalFrameSize / 2] = 1.0;
  for (std::vector<double>* buffer :
       {&channel.smoothedPsd, &channel.cleanPower, &channel.prioriSnr, &channel.posterioriSnr,
        &channel.previousHalf, &channel.overlapTail}) {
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
  ReleaseHistory();
  Free(channels);
}

bool Engine::AllocateChannelBuffers() {
  const int N = settings.internalFrameSize, L = settings.fftLength, K = settings.binCount;
  // Without the frame-shared buffers there is nothing to size the channels' buffers for yet.
  if (fftPlan.Empty()) return true;
  try {
    for (ChannelState& channel : channels) {
      if (!channel.analysisFrame.empty()) continue;
      channel.analysisFrame.assign(L, 0.0);
      channel.previousHalf.assign(N, 0.0);
      channel.noisePsd.assign(K, 0.0);
      channel.smoothedPsd.assign(K, 0.0);
      channel.prioriSnr.assign(K, 0.0);
      channel.posterioriSnr.assign(K, 0.0);
      channel.cleanPower.assign(K, 0.0);
      channel.smoothedGain.assign(K, 1.0);
      channel.overlapTail.assign(N, 0.0);
      channel.irState.assign(N, 0.0);
    }
  } catch (const std::exception&) {
    ReleaseChannelBuffers();
    return false;
  }
  return AllocateHistory();
}

bool Engine::AllocateHistory() {
  // The histories of all channels together stay within 8 GiB (and the address space): an absurd
  // history (from an absurd sample rate) fails like an allocation that cannot be had instead of
  // taking the host's memory. The largest the controls allow, 64 channels of 500 frames of 16385
  // bins, is 4.2 GB.
  const double bytes =
      static_cast<double>(channels.size()) * settings.historyLength * settings.binCount * 8.0;
  if (bytes > kMaxHistoryBytes || bytes > static_cast<double>(SIZE_MAX) / 2.0) {
    ReleaseHistory();
    return false;
  }
  // One block for all channels, so that a large one can be had in huge pages; each channel's
  // history lies in its own part of it.
  if (historyStorage.Empty() && !channels.empty()) {
    try {
      const size_t each = PsdHistory::StorageSize(settings.historyLength, settings.binCount);
      historyStorage.Allocate(each * channels.size());
      for (size_t c = 0; c < channels.size(); ++c) {
        channels[c].psdHistory.Allocate(settings.historyLength, settings.binCount,
                                        historyStorage.Data() + c * each);
      }
    } catch (const std::exception&) {
      ReleaseHistory();
      return false;
    }
  }
  engineReady = EngineComplete();
  return true;
}

void Engine::ReleaseHistory() {
  engineReady = false;
  for (ChannelState& channel : channels) channel.psdHistory.Release();
  historyStorage.Release();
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
