// The delay of a denoiser whose frame structure is not known from outside, measured on speech:
// a probe of clean utterances with a little white noise goes through it, and the lag at which
// its output best matches the probe is the delay. A click would not do here: a denoiser may
// suppress it, and none of these can be asked to pass audio unchanged through the same path.
#pragma once

#include <cstddef>
#include <vector>

#include "eval/mixture.h"

// Half a second of silence, then the corpus' first utterances with 0.2 s pauses, about 4 s,
// with white noise 30 dB below the speech.
std::vector<double> DelayProbe(const std::vector<Utterance>& corpus, int32_t sampleRate);

// The delay in 0 .. maxLag samples at which output (at least probe.size() + maxLag samples)
// correlates best with probe: the best whole lag, then refined to 0.05 samples (a denoiser
// that splits the signal into bands may delay by no whole number of samples). Throws
// std::runtime_error when even the best normalised correlation is below 0.5 (the output does
// not resemble the probe delayed).
double MeasureDelay(const std::vector<double>& probe, const std::vector<double>& output,
                    size_t maxLag);
