#include "array_effect.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "binding/controls_target.h"

namespace {

template <typename Sample>
int64_t GatherChannel(const char* source, ptrdiff_t stride, int64_t count, double* block) {
  int64_t notFinite = 0;
  for (int64_t i = 0; i < count; ++i) {
    const double value = *reinterpret_cast<const Sample*>(source + i * stride);
    notFinite += std::isfinite(value) ? 0 : 1;
    block[i] = value;
  }
  return notFinite;
}

template <typename Sample>
void ScatterChannel(const double* block, int64_t count, char* target, ptrdiff_t stride) {
  for (int64_t i = 0; i < count; ++i)
    *reinterpret_cast<Sample*>(target + i * stride) = static_cast<Sample>(block[i]);
}

}  // namespace

ArrayEffect::ArrayEffect(int32_t sampleRate, int channels, const SettingsSet* set)
    : stream_(sampleRate, std::max(channels, 2)),
      channels_(channels),
      sampleRate_(sampleRate),
      blocks_(static_cast<size_t>(channels) * kBlock, 0.0) {
  ControlsTarget target(stream_.controls());
  if (set != nullptr) applied_ = ApplySettingsSetSizes(target, *set, sampleRate);
  if (!stream_.Allocate()) throw std::bad_alloc();
  if (set != nullptr) ApplySettingsSetValues(target, *set, applied_);
}

void ArrayEffect::Start() {
  if (!stream_.Start()) throw std::bad_alloc();
}

void ArrayEffect::Pointers(const double** in, double** out) {
  for (int c = 0; c < stream_.channels(); ++c) {
    const int source = std::min(c, channels_ - 1);
    in[c] = Block(source);
    out[c] = c < channels_ ? Block(c) : nullptr;
  }
}

int64_t ArrayEffect::Gather(const SampleArray& in, int64_t first, int64_t count) {
  int64_t notFinite = 0;
  for (int c = 0; c < channels_; ++c) {
    const char* source = in.data + first * in.frameStride + c * in.channelStride;
    notFinite += in.isFloat ? GatherChannel<float>(source, in.frameStride, count, Block(c))
                            : GatherChannel<double>(source, in.frameStride, count, Block(c));
  }
  return notFinite;
}

void ArrayEffect::Scatter(const SampleArray& out, int64_t first, int64_t count, int64_t from) {
  for (int c = 0; c < channels_; ++c) {
    char* target = out.data + first * out.frameStride + c * out.channelStride;
    if (out.isFloat)
      ScatterChannel<float>(Block(c) + from, count, target, out.frameStride);
    else
      ScatterChannel<double>(Block(c) + from, count, target, out.frameStride);
  }
}

int64_t ArrayEffect::Stream(const SampleArray& in, const SampleArray& out) {
  const double* inputs[kMaxChannels];
  double* outputs[kMaxChannels];
  Pointers(inputs, outputs);
  int64_t notFinite = 0;
  for (int64_t done = 0; done < in.frames; done += kBlock) {
    const int64_t count = std::min(kBlock, in.frames - done);
    notFinite += Gather(in, done, count);
    stream_.Run(inputs, outputs, static_cast<uint32_t>(count));
    Scatter(out, done, count, 0);
  }
  return notFinite;
}

void ArrayEffect::Flush(const SampleArray& out) {
  const double* inputs[kMaxChannels] = {};  // silence
  double* outputs[kMaxChannels];
  const double* unused[kMaxChannels];
  Pointers(unused, outputs);
  for (int64_t done = 0; done < out.frames; done += kBlock) {
    const int64_t count = std::min(kBlock, out.frames - done);
    stream_.Run(inputs, outputs, static_cast<uint32_t>(count));
    Scatter(out, done, count, 0);
  }
  Start();
}

int64_t ArrayEffect::SoundStart(const SampleArray& in) {
  for (int64_t position = 0; position < in.frames; position += kBlock) {
    const int64_t count = std::min(kBlock, in.frames - position);
    Gather(in, position, count);
    int64_t first = count;
    for (int c = 0; c < channels_; ++c)
      first =
          std::min<int64_t>(first, std::find_if(Block(c), Block(c) + count, IsSound) - Block(c));
    if (first < count) return position + first;
  }
  return in.frames;
}

void ArrayEffect::RunLeadIn(const SampleArray& in, const LeadIn& leadIn) {
  const double* inputs[kMaxChannels];
  double* outputs[kMaxChannels];
  Pointers(inputs, outputs);
  // Lead-in frames p .. p + count - 1 repeat recording frames LeadInSource(p) down to
  // LeadInSource(p + count - 1): gathered in order, then reversed. The lead-in is whole internal
  // frames, so the recording after it starts where a frame starts. Its output is dropped, so it
  // runs without outputs, which spares the engine its inverse transforms (the recording's
  // output is the same); not when the shelving acts on the output, whose filters advance only
  // on written output.
  Engine& engine = stream_.engine();
  double* const* leadInOutputs =
      engine.settings.shelvingPosition == SHELVING_DOWN_STREAM ? outputs : nullptr;
  for (int64_t position = 0; position < leadIn.frames; position += kBlock) {
    const int64_t count = std::min(kBlock, leadIn.frames - position);
    Gather(in, LeadInSource(leadIn, position + count - 1), count);
    for (int c = 0; c < channels_; ++c) std::reverse(Block(c), Block(c) + count);
    engine.Process(inputs, leadInOutputs, static_cast<int>(count));
  }
}

int64_t ArrayEffect::Whole(const SampleArray& in, const SampleArray& out, double leadInSeconds) {
  Start();
  LeadIn leadIn;
  leadIn.start = SoundStart(in);
  leadIn.frames =
      LeadInFrames(leadInSeconds, sampleRate_, stream_.FrameSize(), in.frames - leadIn.start);
  RunLeadIn(in, leadIn);
  // After a lead-in the leading digital silence is not fed: its output is digital silence (its
  // samples that are not finite still count).
  const int64_t from = RecordingFedFrom(leadIn);
  int64_t notFinite = 0;
  for (int64_t position = 0; position < from; position += kBlock) {
    const int64_t count = std::min(kBlock, from - position);
    notFinite += Gather(in, position, count);
    for (int c = 0; c < channels_; ++c) std::fill(Block(c), Block(c) + count, 0.0);
    Scatter(out, position, count, 0);
  }
  const double* inputs[kMaxChannels];
  double* outputs[kMaxChannels];
  Pointers(inputs, outputs);
  Engine& engine = stream_.engine();
  // Output position q of the engine is input sample q - N (of the samples fed, from `from` on);
  // the engine runs on (zeros in) until the last input sample has come out. kBlock is a
  // multiple of every N, so the engine sees its frames at the same positions as from a host
  // that hands whole frames from the start.
  const int64_t latency = stream_.FrameSize();
  const int64_t fed = in.frames - from;
  const int64_t end = fed + latency;
  for (int64_t position = 0; position < end; position += kBlock) {
    const int64_t count = std::clamp<int64_t>(fed - position, 0, kBlock);
    // The last block only as far as the frame that holds the last output sample.
    const int64_t run = std::min(kBlock, (end - position + latency - 1) / latency * latency);
    notFinite += Gather(in, from + position, count);
    for (int c = 0; c < channels_; ++c) std::fill(Block(c) + count, Block(c) + run, 0.0);
    engine.Process(inputs, outputs, static_cast<int>(run));
    const int64_t first = std::max<int64_t>(position - latency, 0);
    const int64_t last = std::min(position + kBlock - latency, fed);
    if (last > first) Scatter(out, from + first, last - first, first + latency - position);
  }
  return notFinite;
}

void ArrayEffect::NoiseEstimate(double* noise) const {
  const Engine& engine = stream_.engine();
  const int K = engine.settings.binCount;
  if (!engine.Ready()) {
    std::fill(noise, noise + static_cast<size_t>(channels_) * K, 0.0);
    return;
  }
  for (int c = 0; c < channels_; ++c) {
    const BufferView& estimate = engine.channels[c].noisePsd;
    std::copy(estimate.begin(), estimate.begin() + K, noise + static_cast<size_t>(c) * K);
  }
}
