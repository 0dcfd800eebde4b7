// Everything one channel of the engine holds: its buffers (lengths N, L = 2N, K = N + 1 and the
// K x D history), its activity in the current frame, its fade-in flag and the section states of
// both shelving filters at both places.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/iir_section.h"
#include "dsp/psd_history.h"
#include "engine/engine_settings.h"

// Activity classes of a channel's frame.
enum : int32_t { ACTIVITY_SILENT = 0, ACTIVITY_QUIET = 1, ACTIVITY_ACTIVE = 2 };

// The section states of one shelving filter of one channel.
struct ShelfSections {
  std::vector<IirSection> upStream;    // used when the shelving acts on the input
  std::vector<IirSection> downStream;  // used when it acts on the output
};

struct ChannelState {
  std::vector<double> analysisFrame;   // L: the current analysis frame, then its spectrum X
  std::vector<double> previousHalf;    // N: the last N input samples after scaling and shelving
  std::vector<double> noisePsd;        // K: noise power estimate lambda
  std::vector<double> smoothedPsd;     // K: recursively smoothed power P-bar
  PsdHistory psdHistory;               // K x D: the last D smoothed powers per bin
  std::vector<double> prioriSnr;       // K: a-priori SNR xi
  std::vector<double> posterioriSnr;   // K: a-posteriori SNR gamma
  std::vector<double> cleanPower;      // K: smoothed power of the last enhanced spectrum
  std::vector<double> smoothedGain;    // K: time-smoothed spectral gain
  std::vector<double> overlapTail;     // N: second half of the previous output frame
  std::vector<double> irState;         // N: time-smoothed impulse response of the filter
  int32_t activity = ACTIVITY_SILENT;  // of the current frame
  int32_t restartFade = 1;             // the next frame fades its new half in
  ShelfSections lpShelf;
  ShelfSections hpShelf;

  ShelfSections& ShelfOf(Shelf shelf) { return shelf == Shelf::Low ? lpShelf : hpShelf; }
};
