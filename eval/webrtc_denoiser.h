// WebRTC's noise suppression (Debian's webrtc-audio-processing library): its audio processing
// module with only noise suppression on (no high-pass filter, gain control, echo control or
// voice detection), one module per channel, 10 ms frames at the file's own rate (8, 16, 32 or
// 48 kHz).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "eval/wav_io.h"

// The suppression levels, weakest first, as the module numbers them.
constexpr int kWebRtcLevels = 4;
const char* WebRtcLevelName(int level);  // "low", "moderate", "high", "very high"

// One channel through a fresh module at a level; the output has the input's length plus `tail`
// samples (the input padded with silence), not yet aligned.
std::vector<double> WebRtcChannel(const std::vector<double>& in, int32_t sampleRate, int level,
                                  size_t tail);

// Denoises every channel and returns it aligned with the input by removing `delay` samples (as
// measured; at 32 and 48 kHz no whole number). cpuSeconds receives the processor time of the
// denoising alone.
Audio WebRtcDenoise(const Audio& noisy, int level, double delay, double* cpuSeconds);
