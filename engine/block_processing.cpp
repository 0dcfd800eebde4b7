// Block processing: one host frame of every channel is cut into internal frames of N samples;
// each runs through a short-time spectral analysis with 50 % overlap (frames of L = 2N samples,
// hop N, square-root Hann windows for analysis and synthesis), the noise estimate and gain of
// every active channel, each channel's own linear-phase filter, and overlap-add to the outputs.
//
// Real-time safe: works only on the engine's buffers, allocates nothing, calls no host.
#include <algorithm>
#include <cmath>

#include "dsp/vector_ops.h"
#include "engine/denormal_guard.h"
#include "host/plug_in.h"

namespace {

constexpr double kActivityLevel = 0.005;
// Input samples in nominal units (full scale 1) are limited to +-kSampleLimit (120 dB over).
constexpr double kSampleLimit = 1e6;

double* PinSamples(PinBuffer* const* pins, int index) {
  if (pins == nullptr || pins[index] == nullptr) return nullptr;
  return pins[index]->samples;
}

// The largest magnitude of count samples (count a multiple of 4).
double PeakMagnitude(const double* x, int count) {
  double m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0;
  for (int i = 0; i < count; i += 4) {
    m0 = std::max(m0, std::fabs(x[i]));
    m1 = std::max(m1, std::fabs(x[i + 1]));
    m2 = std::max(m2, std::fabs(x[i + 2]));
    m3 = std::max(m3, std::fabs(x[i + 3]));
  }
  return std::max(std::max(m0, m1), std::max(m2, m3));
}

// Runs block through every section of one shelving filter of channel c, in section order.
void FilterThroughShelf(SectionStates& states, int c, int sectionCount, double* block, int count) {
  for (int s = 0; s < sectionCount; ++s) states[c][s].Filter(block, count);
}

// Runs block through the low shelf, then the high shelf, of channel c (the up-stream or the
// down-stream states of both). When every section is the identity at rest (both shelves at
// 0 dB, as by default) one test of the block stands for the test each section would make.
void FilterThroughShelves(SectionStates& low, int lowCount, SectionStates& high, int highCount,
                          int c, double* block, int count) {
  bool atRest = count > 0;
  for (int s = 0; s < lowCount; ++s) atRest = atRest && low[c][s].IdentityAtRest();
  for (int s = 0; s < highCount; ++s) atRest = atRest && high[c][s].IdentityAtRest();
  if (atRest && IirSection::PassesIdentityUnchanged(block, count)) {
    for (int s = 0; s < lowCount; ++s) low[c][s].ClearDelay();
    for (int s = 0; s < highCount; ++s) high[c][s].ClearDelay();
    return;
  }
  FilterThroughShelf(low, c, lowCount, block, count);
  FilterThroughShelf(high, c, highCount, block, count);
}

}  // namespace

int32_t PlugIn::Process(PinBuffer* const* inputs, PinBuffer* const* outputs) {
  // 1. Nothing runs while the host frame is not a power of two, or without a complete engine.
  if (!frameSizeValid || !engineReady) return 1;
  DenormalGuard denormalGuard;
  // 2. Whole internal frames only; a host frame shorter than N leaves the outputs as passed.
  const int frames = hostFrameSize / internalFrameSize;
  for (int m = 0; m < frames; ++m) RunInternalFrame(m, inputs, outputs);
  return 1;
}

void PlugIn::RunInternalFrame(int m, PinBuffer* const* inputs, PinBuffer* const* outputs) {
  const int N = internalFrameSize;
  const size_t offset = static_cast<size_t>(N) * m;

  // 1.
  ++frameCounter;
  std::fill(prioriSnrSum.begin(), prioriSnrSum.end(), 0.0);
  std::fill(rootSnrSum.begin(), rootSnrSum.end(), 0.0);
  bool noChannelActive = true;

  // 2. Analysis pass.
  for (int c = 0; c < channelCount; ++c) {
    const double* input = PinSamples(inputs, c);
    if (AnalyseChannel(c, input != nullptr ? input + offset : nullptr) == ACTIVITY_ACTIVE) {
      noChannelActive = false;
    }
  }

  // 3.
  if (noChannelActive) {
    outputGainCurrent = 1.0;
  } else {
    ComputeCommonAmplitude();
  }

  // 4. The output gain rises smoothly towards 1.1 times the target and is cut to the target at
  // the first step at which it is not below it; a lower target is taken at once.
  const double target = outputGain;
  double gain = outputGainCurrent;
  gain = target > gain ? 0.995 * gain + 0.005 * (1.1 * target) : target;
  outputGainCurrent = gain;

  // 5. Output scale.
  double outputScale = sampleScale * gain;
  if (bypass != 0) {
    outputScale = sampleScale;
  } else if (unityFirstFrame != 0) {
    unityFirstFrame = 0;
    outputScale = sampleScale;
  }

  // 6. Synthesis pass.
  for (int c = 0; c < channelCount; ++c) {
    double* output = PinSamples(outputs, c);
    SynthesiseChannel(c, output != nullptr ? output + offset : nullptr, outputScale);
  }
}

int32_t PlugIn::AnalyseChannel(int c, const double* input) {
  const int N = internalFrameSize;
  ChannelBuffers& channel = channels[c];
  double* frame = channel.analysisFrame.data();
  // The new samples go straight into the channel's previous half once its old values have been
  // taken into the frame (steps 2 and 4 without the copies); the frame receives both halves
  // already windowed (step 6), the same products as windowing the assembled frame.
  double* previous = channel.previousHalf.data();
  const double* window = frameWindow.data();

  // 1.
  const bool fadeIn = restartFade[c] != 0;
  restartFade[c] = 0;

  // 2. The previous half, windowed into the frame; its largest magnitude for step 5.
  const double previousPeak = PeakMagnitude(previous, N);
  for (int i = 0; i < N; ++i) frame[i] = previous[i] * window[i];

  // 3, 4. The new samples, scaled to nominal +-1, become the previous half. A sample that is not
  // finite would poison the shelving delay line and every recursive estimate of the channel
  // until a reset: it counts as silence. One far beyond full scale (near the largest double)
  // would overflow the frame's powers to infinity and the gains to NaN: it is limited to
  // kSampleLimit, which no real signal reaches.
  double* newHalf = previous;
  if (input != nullptr) {
    // The test and the limit as plain selections, so that the loop vectorises: x - x is 0 for
    // a finite x and NaN otherwise; the limit is std::clamp's.
    for (int i = 0; i < N; ++i) {
      const double x = input[i];
      const double scaled = inputScale * x;
      const double limited = scaled < -kSampleLimit  ? -kSampleLimit
                             : kSampleLimit < scaled ? kSampleLimit
                                                     : scaled;
      newHalf[i] = x - x == 0.0 ? limited : 0.0;
    }
    if (shelvingPosition == SHELVING_UP_STREAM) {
      FilterThroughShelves(lpShelf.upStream, lpShelf.sectionCount, hpShelf.upStream,
                           hpShelf.sectionCount, c, newHalf, N);
    }
  } else {
    std::fill(newHalf, newHalf + N, 0.0);
  }

  // 5. Activity class from the extremes of the frame, before windowing: active when the
  // smallest or the largest value reaches the level, silent when both are 0. The largest
  // magnitude decides both, in passes that the compiler vectorises.
  const double peak = std::max(previousPeak, PeakMagnitude(newHalf, N));
  int32_t activityClass = ACTIVITY_QUIET;
  if (peak >= kActivityLevel) {
    activityClass = ACTIVITY_ACTIVE;
  } else if (peak == 0.0) {
    activityClass = ACTIVITY_SILENT;
  }
  activity[c] = activityClass;

  // 6. A new signal fades its new half in with the rising half of the window; then the frame
  // window.
  double* frameNewHalf = frame + N;
  if (fadeIn) {
    for (int i = 0; i < N; ++i) frameNewHalf[i] = (newHalf[i] * window[i]) * window[N + i];
  } else {
    for (int i = 0; i < N; ++i) frameNewHalf[i] = newHalf[i] * window[N + i];
  }

  // 7.
  fftPlan.Forward(frame);

  // 8.
  if (activityClass == ACTIVITY_ACTIVE) {
    EstimateNoise(c);
    ComputeSnrs(c);
  } else if (activityClass == ACTIVITY_SILENT) {
    restartFade[c] = 1;
  }
  return activityClass;
}

void PlugIn::SynthesiseChannel(int c, double* output, double outputScale) {
  const int N = internalFrameSize, L = fftLength;
  ChannelBuffers& channel = channels[c];
  const bool active = activity[c] == ACTIVITY_ACTIVE;

  // 1. The channel's filter: new for an active channel, else the last one.
  if (active) {
    ComputeChannelGain(c);
    GainToImpulseResponse(c);
  } else {
    std::copy(channel.irState.begin(), channel.irState.end(), irBuffer.begin());
    std::fill(irBuffer.begin() + N, irBuffer.end(), 0.0);
  }

  // 2. Y = X H e^(j pi k / 2): the advance by N/2 undoes the centring of the response, so the
  // filter has zero phase relative to the frame.
  double* y = outputFrame.data();
  if (bypass == 0) {
    fftPlan.Forward(irBuffer.data());
    MultiplyPack(channel.analysisFrame.data(), irBuffer.data(), advanceFactors.data(), y, L);
  } else {
    std::copy(channel.analysisFrame.begin(), channel.analysisFrame.end(), y);
  }

  // 3.
  if (active) UpdateCleanPower(c);

  // 4.
  // 4, 5. The inverse transform, then the synthesis window and the overlap-add in one pass.
  fftPlan.Inverse(y);
  const double* window = frameWindow.data();
  double* tail = channel.overlapTail.data();
  for (int i = 0; i < N; ++i) {
    y[i] = y[i] * window[i] + tail[i];
    y[N + i] *= window[N + i];
    tail[i] = y[N + i];
  }

  // 6. A missing output skips the down-stream shelving and the write; the state has advanced.
  if (output == nullptr) return;
  if (shelvingPosition == SHELVING_DOWN_STREAM) {
    FilterThroughShelves(lpShelf.downStream, lpShelf.sectionCount, hpShelf.downStream,
                         hpShelf.sectionCount, c, y, N);
  }
  for (int i = 0; i < N; ++i) output[i] = outputScale * y[i];
}
