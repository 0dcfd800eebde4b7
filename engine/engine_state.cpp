// Creation, release, resizing and reset of the engine's buffers and filter states.
//
// Two groups of buffers: the shared buffers and the per-channel buffers depend on N (and C, D);
// `activity`, `restartFade` and the shelving section states depend only on C and the shelving
// orders. A frame-size change rebuilds the first group, a channel-count change the second.
// An allocation that fails releases what it was building and leaves `engineReady` false, so
// Process never touches a half-built engine.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "dsp/kaiser_window.h"
#include "engine/int_conversion.h"
#include "host/plug_in.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kNoiseFloor = 1e-18;
constexpr double kMaxHistoryBytes = 8589934592.0;

// Frees the storage. (buffer = {} would assign an empty list and keep the storage.)
template <typename T>
void Release(std::vector<T>& buffer) {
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

bool PlugIn::EngineComplete() const {
  const size_t C = static_cast<size_t>(channelCount);
  if (fftPlan.Empty() || outputFrame.empty() || channels.size() != C) return false;
  if (activity.size() != C || restartFade.size() != C) return false;
  for (const ShelvingParams* shelf : {&lpShelf, &hpShelf}) {
    if (shelf->upStream.size() != C || shelf->downStream.size() != C) return false;
  }
  for (const ChannelBuffers& channel : channels) {
    if (channel.irState.empty() || channel.psdHistory.Empty()) return false;
  }
  return true;
}

bool PlugIn::AllocateEngine() {
  const int N = internalFrameSize, L = fftLength, K = binCount;
  try {
    // 1. The transform set-up for length L, with its work area.
    const int order = static_cast<int>(std::floor(std::log(L) / std::log(2.0) + 0.0001));
    if (!fftPlan.Init(order)) throw std::bad_alloc();

    // 2. The per-bin work arrays and the output frame.
    for (std::vector<double>* buffer :
         {&periodogram, &smoothingOutput, &scratch2, &scratch1, &prioriSnrSum, &rootSnrSum}) {
      buffer->assign(K, 0.0);
    }
    outputFrame.assign(L, 0.0);

    // 3. e^(+j pi k / 2): the spectrum of a circular advance by L/4 = N/2 samples.
    advanceFactors.assign(L, 0.0);
    advanceFactors[0] = 1.0;
    for (int k = 1; k <= N - 1; ++k) {
      const double theta = (2.0 * kPi * k / L) * (L / 4.0);
      advanceFactors[2 * k - 1] = std::cos(theta);
      advanceFactors[2 * k] = std::sin(theta);
    }
    advanceFactors[L - 1] = std::cos(kPi * L / 4.0);

    // 4.
    irBuffer.assign(L, 0.0);
    commonAmplitude.assign(K, 0.0);

    // 5. Square-root Hann window whose squares add to one across the overlap.
    frameWindow.assign(L, 0.0);
    for (int i = 0; i < N; ++i) {
      const double w = std::sqrt(0.5 * (1.0 - std::cos(2.0 * kPi * i / (L - 2))));
      frameWindow[i] = w;
      frameWindow[L - 1 - i] = w;
    }

    // 6. The Kaiser window, with the parameter rounded to single precision (a parameter beyond
    // the single-precision range has no such rounding and is used as it is).
    kaiserWindow.assign(N, 1.0);
    const double beta =
        std::fabs(kaiserParam) <= FLT_MAX ? static_cast<float>(kaiserParam) : kaiserParam;
    ApplyKaiserWindow(kaiserWindow.data(), N, beta);

    // 7.
    bandWeights.assign(K, 0.0);
    BuildBandWeights(bandGainsDb, bandCentreFreqs, K, sampleRate, bandWeights.data());

    // The runs of the Bark smoothing, so that Process does not compute their edges per frame
    // (they are prepared again when the sample rate changes).
    barkRuns.Prepare(K, L, sampleRate);
  } catch (const std::exception&) {
    ReleaseEngine();
    return false;
  }
  // 8.
  return AllocateChannelBuffers();
}

void PlugIn::ReleaseEngine() {
  engineReady = false;
  fftPlan.Release();
  barkRuns.Release();
  for (std::vector<double>* buffer :
       {&bandWeights, &kaiserWindow, &frameWindow, &periodogram, &smoothingOutput, &scratch1,
        &scratch2, &prioriSnrSum, &rootSnrSum, &irBuffer, &commonAmplitude, &outputFrame,
        &advanceFactors}) {
    Release(*buffer);
  }
  ReleaseHistory();
  Release(channels);
}

int32_t PlugIn::ResizeEngine(int32_t requested) {
  // 1.
  const int32_t hostMaximum = hostFrameSize >= kMaxFrameSize ? kMaxFrameSize : hostFrameSize;
  // 2. The test is made on the request itself, before it is limited.
  if (requested == internalFrameSize) return 0;
  // 3, 4.
  int32_t size = requested;
  if (size > hostMaximum) size = hostMaximum;
  if (size < kMinFrameSize) size = kMinFrameSize;
  int32_t newSize = 1;
  while (newSize < size) newSize *= 2;
  // 5 to 7.
  ReleaseEngine();
  internalFrameSize = newSize;
  fftLength = 2 * newSize;
  binCount = newSize + 1;
  frameCounter = 0;
  transientFrames = TruncateToInt32(std::floor(sampleRate * transientSeconds / newSize));
  // The rebuilt buffers hold their allocation values: a zero filter, which would silence a
  // channel until it is next active, and a zero noise estimate, which that frame would divide by.
  // The channels start from their reset values and the first-frame smoothing follows the new N;
  // the output gain ramp and the shared factors run on, as without a rebuild.
  // The channels exist only once every buffer does: the channel-count group may still be
  // missing after an earlier allocation failure.
  if (AllocateEngine() && engineReady) {
    initialSmoothing = FirstFrameSmoothing(sampleRate, newSize);
    for (int c = 0; c < channelCount; ++c) ResetChannel(c);
  }
  // 8.
  RefreshHistoryLabel();
  NotifyControlChanged(0);
  return 0;
}

void PlugIn::ResetState() {
  // 1 to 4.
  frameCounter = 0;
  unityFirstFrame = 1;
  const double fs = sampleRate;
  initialSmoothing = FirstFrameSmoothing(sampleRate, internalFrameSize);
  smoothingCorrection = 1.0;
  adaptiveBias = 1.0;
  transientFrames = TruncateToInt32(std::floor(fs * transientSeconds / internalFrameSize));
  outputGainCurrent = 1.0;
  if (!engineReady) return;
  // 5.
  for (int ch = 0; ch < channelCount; ++ch) ResetChannel(ch);
  // 6.
  std::fill(periodogram.begin(), periodogram.end(), 0.0);
  std::fill(smoothingOutput.begin(), smoothingOutput.end(), 0.0);
}

void PlugIn::ResetChannel(int c) {
  ChannelBuffers& channel = channels[c];
  restartFade[c] = 1;
  std::fill(channel.smoothedGain.begin(), channel.smoothedGain.end(), 1.0);
  std::fill(channel.irState.begin(), channel.irState.end(), 0.0);
  channel.irState[internalFrameSize / 2] = 1.0;
  for (std::vector<double>* buffer :
       {&channel.smoothedPsd, &channel.cleanPower, &channel.prioriSnr, &channel.posterioriSnr,
        &channel.previousHalf, &channel.overlapTail}) {
    std::fill(buffer->begin(), buffer->end(), 0.0);
  }
  std::fill(channel.noisePsd.begin(), channel.noisePsd.end(), kNoiseFloor);
  for (ShelvingParams* shelf : {&lpShelf, &hpShelf}) {
    for (int s = 0; s < shelf->sectionCount; ++s) {
      shelf->downStream[c][s].ClearDelay();
      shelf->upStream[c][s].ClearDelay();
    }
  }
}

bool PlugIn::AllocateChannels() {
  try {
    activity.assign(channelCount, ACTIVITY_SILENT);
    restartFade.assign(channelCount, 1);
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

void PlugIn::ReleaseChannels() {
  engineReady = false;
  Release(activity);
  Release(restartFade);
  DestroyFilterStates(Shelf::Low);
  DestroyFilterStates(Shelf::High);
  ReleaseHistory();
  Release(channels);
}

bool PlugIn::AllocateChannelBuffers() {
  const int N = internalFrameSize, L = fftLength, K = binCount;
  try {
    if (channels.empty()) {
      channels.resize(channelCount);
      for (ChannelBuffers& channel : channels) {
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
    }
  } catch (const std::exception&) {
    engineReady = false;
    Release(channels);
    return false;
  }
  return AllocateHistory();
}

bool PlugIn::AllocateHistory() {
  // The histories of all channels together stay within 8 GiB: an absurd history (from an
  // absurd sample rate) fails like an allocation that cannot be had instead of taking the host's
  // memory. The largest the controls allow, 64 channels of 500 frames of 16385 bins, is 4.2 GB.
  const double bytes = static_cast<double>(channels.size()) * historyLength * binCount * 8.0;
  if (bytes > kMaxHistoryBytes) {
    ReleaseHistory();
    return false;
  }
  try {
    for (ChannelBuffers& channel : channels) {
      if (channel.psdHistory.Empty()) channel.psdHistory.Allocate(historyLength, binCount);
    }
  } catch (const std::exception&) {
    ReleaseHistory();
    return false;
  }
  engineReady = EngineComplete();
  return true;
}

void PlugIn::ReleaseHistory() {
  engineReady = false;
  for (ChannelBuffers& channel : channels) channel.psdHistory.Release();
}

bool PlugIn::CreateFilterStates(Shelf shelf) {
  ShelvingParams& params = ShelfParams(shelf);
  try {
    params.upStream.assign(channelCount, std::vector<IirSection>(params.sectionCount));
    params.downStream.assign(channelCount, std::vector<IirSection>(params.sectionCount));
  } catch (const std::exception&) {
    DestroyFilterStates(shelf);
    return false;
  }
  engineReady = EngineComplete();
  return true;
}

void PlugIn::DestroyFilterStates(Shelf shelf) {
  ShelvingParams& params = ShelfParams(shelf);
  engineReady = false;
  Release(params.upStream);
  Release(params.downStream);
}
