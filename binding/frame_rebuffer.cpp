/*
 * Builds the per-channel frames that Run fills and drains, and silences them again.
 */
#include "binding/frame_rebuffer.h"

FrameRebuffer::FrameRebuffer(int channels, int frameSize, bool deferring)
    : channels_(channels),
      frameSize_(frameSize),
      deferring_(deferring),
      input_(channels, std::vector<double>(frameSize, 0.0)),
      output_(channels, std::vector<double>(frameSize, 0.0)) {
  for (int c = 0; c < channels; ++c) {
    // Taken once, so the frames must never be resized later; Clear overwrites them in place.
    inputFrames_.push_back(input_[c].data());
    outputFrames_.push_back(output_[c].data());
  }
}

void FrameRebuffer::Clear() {
  // Also drops a full frame still waiting for Finish.
  position_ = 0;
  for (std::vector<double>& frame : input_) std::fill(frame.begin(), frame.end(), 0.0);
  for (std::vector<double>& frame : output_) std::fill(frame.begin(), frame.end(), 0.0);
}
