// Everything one channel of the engine holds: its buffers (lengths N, L = 2N, K = N + 1 and the
// K x D history, all in the engine's block of storage), its activity in the current frame, its
// fade-in flag and the section states of both shelving filters at both places.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/iir_section.h"
#include "dsp/psd_history.h"
#include "engine/buffer_view.h"
#include "engine/engine_settings.h"

// Activity classes of a channel's frame.
enum : int32_t { ACTIVITY_SILENT = 0, ACTIVITY_QUIET = 1, ACTIVITY_ACTIVE = 2 };

// The section states of one shelving filter of one channel.
struct ShelfSections {
  std::vector<IirSection> upStream;    // used when the shelving acts on the input
  std::vector<IirSection> downStream;  // used when it acts on the output
};

struct ChannelState {
  BufferView analysisFrame;            // L: the current analysis frame, then its spectrum X
  BufferView previousHalf;             // N: the last N input samples after scaling and shelving
  BufferView noisePsd;                 // K: noise power estimate lambda
  BufferView smoothedPsd;              // K: recursively smoothed power P-bar
  PsdHistory psdHistory;               // K x D: the last D smoothed powers per bin
  BufferView prioriSnr;                // K: a-priori SNR xi
  BufferView posterioriSnr;            // K: a-posteriori SNR gamma
  BufferView gainRoot;                 // K: sqrt(xi / gamma), the gain before the amplitude factor
  BufferView cleanPower;               // K: smoothed power of the last enhanced spectrum
  BufferView smoothedGain;             // K: time-smoothed spectral gain
  BufferView overlapTail;              // N: second half of the previous output frame
  BufferView pendingSpectrum;          // L: filtered spectrum of a frame whose output was not
                                       //    written, until a frame's output needs its tail
  BufferView irState;                  // N: time-smoothed impulse response of the filter
  int32_t activity = ACTIVITY_SILENT;  // of the current frame
  int32_t restartFade = 1;             // the next frame fades its new half in
  int32_t tailPending = 0;             // overlapTail is still to be made from pendingSpectrum
  // The channel's frames since the frame count restarted, counted from where its sound begins:
  // soundFrames those that were not digital silence (its initial transient runs over these),
  // analysedFrames those in which it was active (its first frame's rules and its minimum search
  // count these, and the search never reaches history that no frame of it has filled). Digital
  // silence before a recording starts thus delays the channel's start-up, and quiet frames,
  // which are not analysed, are not taken for noise that was tracked. In a stream whose every
  // frame is active both equal the frame count.
  int64_t soundFrames = 0;
  int64_t analysedFrames = 0;
  ShelfSections lpShelf;
  ShelfSections hpShelf;

  ShelfSections& ShelfOf(Shelf shelf) { return shelf == Shelf::Low ? lpShelf : hpShelf; }
};
