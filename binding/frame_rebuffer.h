// Runs an effect that takes whole frames of N samples under a host that calls with any number of
// samples (1, 37, 1000, varying from call to call). Every incoming sample goes into a frame of N
// per channel; the output handed back is that of the previous full frame, so the buffering adds
// exactly N samples of delay whatever the block sizes, and the effect always sees the same frames
// at the same sample positions: the output does not depend on how the host cuts its blocks.
//
// A frame that a call completes with its very last sample is processed at once, or, with
// `Deferring`, at the start of the next call (or by Finish): either way before the first of its
// output samples is handed out, so the output is the same. That one sample is all the slack
// that the delay leaves: each output sample of a frame depends on the whole frame through its
// spectrum. Instances that run in one thread and start together, half of them deferring, then
// do their frames' work in two host blocks instead of one.
//
// Real-time safe: the constructor allocates; Run, Finish and Clear allocate nothing and take no
// lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

class FrameRebuffer {
 public:
  // Buffers for channels channels of frames of frameSize samples, all zero.
  FrameRebuffer(int channels, int frameSize, bool deferring = false);

  // The delay that the buffering adds, in samples.
  int Latency() const { return frameSize_; }
  int FrameSize() const { return frameSize_; }

  // Passes count samples of every channel: in[c] and out[c] hold count samples (a null input is
  // silence, a null output is skipped; an output may share its buffer with any input). Whenever
  // a frame is full, processFrame(const double* const* in, double* const* out) is called once
  // with N samples of every channel; it writes the output frame that the next N calls hand out.
  template <typename Sample, typename ProcessFrame>
  void Run(const Sample* const* in, Sample* const* out, uint32_t count,
           ProcessFrame&& processFrame);
  // Processes the frame that the last call completed and left for the next, if any.
  template <typename ProcessFrame>
  void Finish(ProcessFrame&& processFrame);

  // Back to silence: empty input frame, zero output.
  void Clear();

 private:
  int channels_;
  int frameSize_;
  bool deferring_;
  int position_ = 0;  // samples of the current frame already taken in (N: one left to process)
  std::vector<std::vector<double>> input_;
  std::vector<std::vector<double>> output_;
  std::vector<const double*> inputFrames_;
  std::vector<double*> outputFrames_;
};

template <typename Sample, typename ProcessFrame>
void FrameRebuffer::Run(const Sample* const* in, Sample* const* out, uint32_t count,
                        ProcessFrame&& processFrame) {
  Finish(processFrame);
  uint32_t done = 0;
  while (done < count) {
    const int n = static_cast<int>(
        std::min<uint32_t>(count - done, static_cast<uint32_t>(frameSize_ - position_)));
    // Every input of the stretch first: a host may hand one buffer to an input and an output.
    for (int c = 0; c < channels_; ++c) {
      double* frame = input_[c].data() + position_;
      if (in[c] == nullptr) {
        std::fill(frame, frame + n, 0.0);
      } else {
        const Sample* source = in[c] + done;
        for (int i = 0; i < n; ++i) frame[i] = static_cast<double>(source[i]);
      }
    }
    for (int c = 0; c < channels_; ++c) {
      if (out[c] == nullptr) continue;
      const double* frame = output_[c].data() + position_;
      Sample* target = out[c] + done;
      for (int i = 0; i < n; ++i) target[i] = static_cast<Sample>(frame[i]);
    }
    position_ += n;
    done += static_cast<uint32_t>(n);
    if (position_ == frameSize_ && !(deferring_ && done == count)) Finish(processFrame);
  }
}

template <typename ProcessFrame>
void FrameRebuffer::Finish(ProcessFrame&& processFrame) {
  if (position_ != frameSize_) return;
  processFrame(static_cast<const double* const*>(inputFrames_.data()),
               static_cast<double* const*>(outputFrames_.data()));
  position_ = 0;
}
