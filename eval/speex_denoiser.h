// SpeexDSP's preprocessor with its noise suppression only (no gain control, voice detection or
// dereverberation), one state per channel, 20 ms frames: the evaluation's yardstick.
#pragma once

#include "eval/wav_io.h"

// Denoises every channel and returns it aligned with the input: the preprocessor's delay is
// measured once per rate with a click through it with suppression off (it is a whole number of
// samples fixed by its frame structure) and removed. cpuSeconds receives the processor time of
// the denoising alone.
Audio SpeexDenoise(const Audio& noisy, double* cpuSeconds);

// The preprocessor's delay in samples at a rate, as measured.
size_t SpeexDelay(int32_t sampleRate);
