// RNNoise, the learned speech denoiser, as a yardstick: its WebAssembly build from the npm
// registry, run by node (eval/rnnoise/rnnoise_runner.mjs). It takes 48 kHz mono in frames of 480
// samples; every channel gets its own state, and a file at another rate is resampled to 48 kHz
// and back.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "eval/wav_io.h"

struct RnnoiseProgram {
  std::string node;    // the node executable
  std::string runner;  // rnnoise_runner.mjs, beside the node_modules that hold the module
};

constexpr int32_t kRnnoiseRate = 48000;

// 48 kHz channels of one length through the runner, not aligned; the files go into dir.
// cpuSeconds receives the runner's processor time of the denoising alone.
std::vector<std::vector<double>> RunRnnoise(const RnnoiseProgram& program,
                                            const std::vector<std::vector<double>>& channels,
                                            const std::string& dir, double* cpuSeconds);

// Denoises every channel (resampled to 48 kHz and back where the file has another rate) and
// returns it aligned with the input by removing `delay` samples at 48 kHz (as measured).
// cpuSeconds receives RNNoise's processor time alone (not the resampling, which is the
// evaluation's own).
Audio RnnoiseDenoise(const RnnoiseProgram& program, const Audio& noisy, double delay,
                     const std::string& dir, double* cpuSeconds);
