// The effect for a binding whose host hands it blocks of any length (LV2, Python): one Engine at
// full scale 1 and its Controls, behind a FrameRebuffer. The output comes Latency() samples late,
// the engine's internal frame N plus the N of the buffering, and does not depend on how the
// blocks are cut: the engine sees the same frames at the same sample positions as a host that
// hands it whole frames from the start of the stream.
//
// Use: construct, Allocate() the engine, make control changes through controls(), then Start()
// and Run() the audio. A change that rebuilds the engine (ChangeRebuilds in the catalogue) is
// made between streams only, and followed by Start(); every other change may come between any
// two Run calls. The frame size and the history length (controls 0 and 4, as a settings set
// gives them: ApplySettingsSetSizes) may also be set before Allocate: the engine is then built
// once at those sizes instead of at the defaults' and again at them, with the same output.
//
// Real-time safety: Run allocates nothing, takes no lock and calls nothing outside the effect.
// Allocate and Start allocate; none of the calls may overlap another on the same object.
#pragma once

#include <cstdint>

#include "binding/frame_rebuffer.h"
#include "binding/unheard_reports.h"
#include "controls/controls.h"
#include "engine/engine.h"

class StreamingEffect {
 public:
  // The effect's defaults at sampleRate for channels channels; nothing allocated yet.
  StreamingEffect(int32_t sampleRate, int channels);
  StreamingEffect(const StreamingEffect&) = delete;
  StreamingEffect& operator=(const StreamingEffect&) = delete;

  // Builds the engine for the settings made so far (at most the frame size and the history
  // length). False when storage cannot be had.
  bool Allocate();

  Engine& engine() { return engine_; }
  const Engine& engine() const { return engine_; }
  Controls& controls() { return controls_; }
  const Controls& controls() const { return controls_; }
  int channels() const { return channels_; }

  // When a frame that a Run completes with its last sample is processed (FrameRebuffer): at
  // once, or at the start of the next call. The output is the same; instances that start
  // together in one thread spread their frames' work over two host blocks when half of them
  // defer. A binding that defers calls FinishFrame before it changes a control between two Run
  // calls, so that every change takes effect from the same frame as at once.
  enum class FrameTiming { kAtOnce, kNextCall };

  // A new stream: the buffering for the current frame size, empty, and the engine at its reset
  // values. False, with nothing to run, when the engine or the buffers cannot be had.
  bool Start(FrameTiming timing = FrameTiming::kAtOnce);
  bool Started() const { return frameSize_ > 0; }
  // The frame size and delay of the stream started last.
  int32_t FrameSize() const { return frameSize_; }
  int32_t Latency() const { return frameSize_ + rebuffer_.Latency(); }
  // Samples of every channel taken since Start.
  uint64_t Position() const { return position_; }

  // Passes count samples of every channel through the effect: in[c] and out[c] hold count
  // samples (a null input is silence, a null output is skipped; an output may share its buffer
  // with any input). Does nothing before a successful Start.
  template <typename Sample>
  void Run(const Sample* const* in, Sample* const* out, uint32_t count);
  // Processes the frame that the last Run completed and left for the next call, if any.
  void FinishFrame();

 private:
  // The engine's Process of one whole frame, for the buffering.
  auto FrameProcessor() {
    return [this](const double* const* frameIn, double* const* frameOut) {
      engine_.Process(frameIn, frameOut, frameSize_);
    };
  }

  Engine engine_;
  UnheardReports reports_;
  Controls controls_{engine_, reports_};
  int channels_;
  int32_t frameSize_ = 0;
  uint64_t position_ = 0;
  FrameRebuffer rebuffer_;
};

template <typename Sample>
void StreamingEffect::Run(const Sample* const* in, Sample* const* out, uint32_t count) {
  if (frameSize_ == 0) return;
  rebuffer_.Run(in, out, count, FrameProcessor());
  position_ += count;
}
