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
#include "engine/engine.h"

namespace {

// Input samples in nominal units (full scale 1) are limited to +-kSampleLimit (120 dB over).
constexpr double kSampleLimit = 1e6;

// Runs block through the low shelf's sections, then the high shelf's (of one channel at one
// place), in section order. When every section is the identity at rest (both shelves at 0 dB,
// as by default) and the block passes the identity unchanged (`unchanged`: no -0, which the
// sections would make +0, and no value that is not finite), the sections are skipped and their
// delay lines cleared, as each would do. Returns whether the sections ran.
bool FilterThroughShelves(std::vector<IirSection>& low, std::vector<IirSection>& high,
                          double* block, int count, bool unchanged) {
  bool atRest = count > 0;
  for (const IirSection& section : low) atRest = atRest && section.IdentityAtRest();
  for (const IirSection& section : high) atRest = atRest && section.IdentityAtRest();
  if (atRest && unchanged) {
    for (IirSection& section : low) section.ClearDelay();
    for (IirSection& section : high) section.ClearDelay();
    return false;
  }
  for (IirSection& section : low) section.Filter(block, count);
  for (IirSection& section : high) section.Filter(block, count);
  return true;
}

}  // namespace

void Engine::Process(const double* const* in, double* const* out, int frames) {
  // Nothing runs without a complete engine.
  if (!engineReady) return;
  // Its frames write anywhere in the layout (a rebuild clears what it takes again).
  storage.MarkWritten(storage.Size());
  DenormalGuard denormalGuard;
  // Whole internal frames only; a remainder shorter than N is left as passed.
  const int N = settings.internalFrameSize;
  for (int offset = 0; offset + N <= frames; offset += N) RunInternalFrame(offset, in, out);
}

void Engine::RunInternalFrame(int offset, const double* const* in, double* const* out) {
  const EngineSettings& s = settings;
  ++frameCounter;
  bool noChannelActive = true;

  // The analysis pass: activity, noise estimate and SNRs of every channel. An active channel
  // whose next neighbour is active too makes its noise estimate beside the neighbour's; the
  // shared factors and sums still take the channels in order, the first active channel starting
  // the sums.
  auto input = [in, offset](int c) {
    return in != nullptr && in[c] != nullptr ? in[c] + offset : nullptr;
  };
  for (int c = 0; c < s.channelCount; ++c) {
    if (FrameChannel(c, input(c)) != ACTIVITY_ACTIVE) continue;
    const bool firstActive = noChannelActive;
    noChannelActive = false;
    if (c + 1 < s.channelCount && FrameChannel(c + 1, input(c + 1)) == ACTIVITY_ACTIVE) {
      EstimateNoisePair(c);
      ComputeSnrs(c, firstActive);
      ComputeSnrs(c + 1, false);
    } else {
      EstimateNoise(c);
      ComputeSnrs(c, firstActive);
    }
    ++c;  // the next channel is framed, and estimated if active
  }

  // The frame's amplitude factor; a frame without an active channel restarts the gain ramp.
  if (noChannelActive) {
    outputGainCurrent = 1.0;
  } else {
    ComputeCommonAmplitude();
  }

  // The output gain rises smoothly towards 1.1 times the target and is cut to the target at
  // the first step at which it is not below it; a lower target is taken at once.
  const double target = s.outputGain;
  double gain = outputGainCurrent;
  gain = target > gain ? 0.995 * gain + 0.005 * (1.1 * target) : target;
  outputGainCurrent = gain;

  // The output scale: unity gain while bypassed and in the first frame after a reset.
  double outputScale = s.sampleScale * gain;
  if (s.bypass != 0) {
    outputScale = s.sampleScale;
  } else if (unityFirstFrame != 0) {
    unityFirstFrame = 0;
    outputScale = s.sampleScale;
  }

  // The synthesis pass, in channel order; two neighbouring active channels make their filters
  // side by side.
  auto output = [out, offset](int c) {
    return out != nullptr && out[c] != nullptr ? out[c] + offset : nullptr;
  };
  for (int c = 0; c < s.channelCount; ++c) {
    if (c + 1 < s.channelCount && channels[c].activity == ACTIVITY_ACTIVE &&
        channels[c + 1].activity == ACTIVITY_ACTIVE) {
      SynthesisePair(c, output(c), output(c + 1), outputScale);
      ++c;
    } else {
      SynthesiseChannel(c, output(c), outputScale);
    }
  }
}

int32_t Engine::FrameChannel(int c, const double* input) {
  const int N = settings.internalFrameSize;
  ChannelState& channel = channels[c];
  double* frame = channel.analysisFrame.data();
  // The new samples go straight into the channel's previous half once its old values have been
  // taken into the frame (no copies of the halves); the frame receives both halves already
  // windowed, the same products as windowing the assembled frame.
  double* previous = channel.previousHalf.data();
  const double* window = frameWindow.data();

  const bool fadeIn = channel.restartFade != 0;
  channel.restartFade = 0;

  // The previous half, windowed into the frame; its largest magnitude for the activity class.
  const double previousPeak = WindowAndPeak(previous, window, frame, N);

  // The new samples, scaled to nominal +-1, become the previous half. A sample that is not
  // finite would poison the shelving delay line and every recursive estimate of the channel
  // until a reset: it counts as silence. One far beyond full scale (near the largest double)
  // would overflow the frame's powers to infinity and the gains to NaN: it is limited to
  // kSampleLimit, which no real signal reaches. The new half is then windowed into the frame: a
  // new signal fades in with the rising half of the window, then the frame window. Scaling, the
  // first window and the largest magnitude take one pass; where the up-stream shelving changes
  // the samples, the new half is windowed again.
  double* newHalf = previous;
  double* frameNewHalf = frame + N;
  const double* newWindow = fadeIn ? window : window + N;
  double newPeak;
  if (input != nullptr) {
    bool negativeZero = false;
    newPeak = ScaleWindowAndPeak(input, settings.inputScale, kSampleLimit, newWindow, N, newHalf,
                                 frameNewHalf, negativeZero);
    // The scaled samples are all finite.
    if (settings.shelvingPosition == SHELVING_UP_STREAM &&
        FilterThroughShelves(channel.lpShelf.upStream, channel.hpShelf.upStream, newHalf, N,
                             !negativeZero)) {
      newPeak = WindowAndPeak(newHalf, newWindow, frameNewHalf, N);
    }
  } else {
    std::fill(newHalf, newHalf + N, 0.0);
    newPeak = WindowAndPeak(newHalf, newWindow, frameNewHalf, N);
  }
  if (fadeIn) {
    for (int i = 0; i < N; ++i) frameNewHalf[i] *= window[N + i];
  }

  // Activity class from the extremes of the frame, before windowing: active when the
  // smallest or the largest value reaches the level, silent when both are 0. The largest
  // magnitude decides both.
  const double peak = std::max(previousPeak, newPeak);
  int32_t activityClass = ACTIVITY_QUIET;
  if (peak >= settings.quietLevel) {
    activityClass = ACTIVITY_ACTIVE;
    ++channel.analysedFrames;
  } else if (peak == 0.0) {
    activityClass = ACTIVITY_SILENT;
  }
  if (activityClass != ACTIVITY_SILENT) ++channel.soundFrames;
  channel.activity = activityClass;

  // The spectrum X of the frame, in place. A silent channel fades in when it returns.
  fftPlan.Forward(frame);
  if (activityClass == ACTIVITY_SILENT) channel.restartFade = 1;
  return activityClass;
}

void Engine::SynthesiseChannel(int c, double* output, double outputScale) {
  ChannelState& channel = channels[c];
  // The channel's filter: new for an active channel, else the last one.
  if (channel.activity == ACTIVITY_ACTIVE) {
    ComputeChannelGain(c, irBuffer.data());
    GainToImpulseResponse(c, irBuffer.data());
  } else {
    LastFilter(c, irBuffer.data());
  }
  FilterChannel(c, irBuffer.data(), output, outputScale);
}

void Engine::SynthesisePair(int c, double* output, double* nextOutput, double outputScale) {
  ComputeChannelGain(c, irBuffer.data());
  ComputeChannelGain(c + 1, secondIrBuffer.data());
  GainToImpulseResponsePair(c, irBuffer.data(), secondIrBuffer.data());
  FilterChannel(c, irBuffer.data(), output, outputScale);
  FilterChannel(c + 1, secondIrBuffer.data(), nextOutput, outputScale);
}

void Engine::FilterChannel(int c, double* ir, double* output, double outputScale) {
  const int N = settings.internalFrameSize, L = settings.fftLength;
  ChannelState& channel = channels[c];
  const bool active = channel.activity == ACTIVITY_ACTIVE;

  // Y = X H, H the transform of the taps in their zero-phase order (lags 0 .. N/2-1 first, lags
  // -N/2 .. -1 last, zeros between), so that the filter has zero phase relative to the frame.
  // Without an output Y is kept as it is: its inverse transform only makes the tail that the
  // next frame's output adds, and waits until an output needs it. A host that drops the output
  // of many frames (an offline host's lead-in) thus saves a transform per frame; written
  // outputs are the same.
  double* y = output != nullptr ? outputFrame.data() : channel.pendingSpectrum.data();
  if (settings.bypass == 0) {
    fftPlan.ForwardOfEnds(ir);
    MultiplyPack(channel.analysisFrame.data(), ir, y, L);
  } else {
    std::copy(channel.analysisFrame.begin(), channel.analysisFrame.end(), y);
  }

  // The enhanced power of an active channel, the memory of its next a-priori SNR.
  if (active) UpdateCleanPower(c, y);

  // A missing output skips the down-stream shelving and the write; the state has advanced.
  if (output == nullptr) {
    channel.tailPending = 1;
    return;
  }
  const double* window = frameWindow.data();
  double* tail = channel.overlapTail.data();
  if (channel.tailPending != 0) {
    channel.tailPending = 0;
    double* previous = channel.pendingSpectrum.data();
    fftPlan.Inverse(previous);
    for (int i = 0; i < N; ++i) tail[i] = previous[N + i] * window[N + i];
  }

  // The inverse transform, then the synthesis window and the overlap-add in one pass; without
  // the down-stream shelving the scaled output is written in the same pass.
  fftPlan.Inverse(y);
  if (settings.shelvingPosition != SHELVING_DOWN_STREAM) {
    OverlapAdd(y, window, outputScale, N, tail, output);
    return;
  }
  for (int i = 0; i < N; ++i) {
    y[i] = y[i] * window[i] + tail[i];
    tail[i] = y[N + i] * window[N + i];
  }
  FilterThroughShelves(channel.lpShelf.downStream, channel.hpShelf.downStream, y, N,
                       IirSection::PassesIdentityUnchanged(y, N));
  for (int i = 0; i < N; ++i) output[i] = outputScale * y[i];
}
