#include "eval/speex_denoiser.h"

#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "eval/cpu_time.h"

namespace {

int FrameSize(int32_t sampleRate) {
  return sampleRate / 50;
}

// One channel through a fresh preprocessor (voice detection is off by default; asking for it
// off again only prints a warning); the output has the input's length plus `tail`
// samples (the input padded with silence), not yet aligned.
std::vector<double> RunChannel(const std::vector<double>& in, int32_t sampleRate, bool denoise,
                               size_t tail) {
  const int frame = FrameSize(sampleRate);
  SpeexPreprocessState* state = speex_preprocess_state_init(frame, sampleRate);
  if (state == nullptr) throw std::runtime_error("speex_preprocess_state_init failed");
  int on = denoise ? 1 : 0, off = 0;
  speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_DENOISE, &on);
  speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_AGC, &off);
  speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_DEREVERB, &off);
  const size_t total = in.size() + tail;
  std::vector<double> out;
  out.reserve(total + frame);
  std::vector<spx_int16_t> block(frame);
  for (size_t start = 0; start < total; start += frame) {
    for (int i = 0; i < frame; ++i) {
      const double x = start + i < in.size() ? in[start + i] * 32768.0 : 0.0;
      block[i] = static_cast<spx_int16_t>(std::clamp(std::lround(x), -32768L, 32767L));
    }
    speex_preprocess_run(state, block.data());
    for (int i = 0; i < frame; ++i) out.push_back(block[i] / 32768.0);
  }
  speex_preprocess_state_destroy(state);
  return out;
}

}  // namespace

size_t SpeexDelay(int32_t sampleRate) {
  // A click in the middle of the third frame, suppression off: the output's peak shows the delay.
  const int frame = FrameSize(sampleRate);
  std::vector<double> click(10 * frame, 0.0);
  const size_t at = 2 * frame + frame / 2;
  click[at] = 0.5;
  const std::vector<double> out = RunChannel(click, sampleRate, false, 0);
  size_t peak = 0;
  for (size_t i = 0; i < out.size(); ++i)
    if (std::fabs(out[i]) > std::fabs(out[peak])) peak = i;
  if (peak < at || std::fabs(out[peak]) < 0.25)
    throw std::runtime_error("SpeexDSP preprocessor: no clean delay measured");
  return peak - at;
}

Audio SpeexDenoise(const Audio& noisy, double* cpuSeconds) {
  const size_t delay = SpeexDelay(noisy.sampleRate);
  Audio out;
  out.sampleRate = noisy.sampleRate;
  double cpu = 0;
  for (const std::vector<double>& channel : noisy.channels) {
    const double start = ThreadCpuSeconds();
    std::vector<double> y = RunChannel(channel, noisy.sampleRate, true, delay);
    cpu += ThreadCpuSeconds() - start;
    out.channels.emplace_back(y.begin() + delay, y.begin() + delay + channel.size());
  }
  if (cpuSeconds != nullptr) *cpuSeconds = cpu;
  return out;
}
