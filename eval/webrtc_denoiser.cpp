/*
 * Runs each channel through its own noise suppression module and shifts the result back into line
 * with the input. WebRtcChannel feeds the module whole frames and returns its raw, delayed output.
 * WebRtcDenoise asks it for enough extra samples to cover the delay, then cuts the aligned part
 * out with ReadAt.
 */
#include "eval/webrtc_denoiser.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "eval/cpu_time.h"
#include "eval/resample.h"

namespace {

// Indexed by the same level number as the names in WebRtcLevelName, so both lists must keep one
// order.
const webrtc::NoiseSuppression::Level kLevels[kWebRtcLevels] = {
    webrtc::NoiseSuppression::kLow, webrtc::NoiseSuppression::kModerate,
    webrtc::NoiseSuppression::kHigh, webrtc::NoiseSuppression::kVeryHigh};

}  // namespace

const char* WebRtcLevelName(int level) {
  static const char* const kNames[kWebRtcLevels] = {"low", "moderate", "high", "very high"};
  return level >= 0 && level < kWebRtcLevels ? kNames[level] : "?";
}

std::vector<double> WebRtcChannel(const std::vector<double>& in, int32_t sampleRate, int level,
                                  size_t tail) {
  if (level < 0 || level >= kWebRtcLevels)
    throw std::invalid_argument("WebRTC noise suppression: no level " + std::to_string(level));
  // Every other part of the module is off when it is created.
  std::unique_ptr<webrtc::AudioProcessing> module(webrtc::AudioProcessing::Create());
  if (!module || module->noise_suppression()->Enable(true) != webrtc::AudioProcessing::kNoError ||
      module->noise_suppression()->set_level(kLevels[level]) != webrtc::AudioProcessing::kNoError)
    throw std::runtime_error("WebRTC noise suppression cannot be set up");
  const webrtc::StreamConfig stream(sampleRate, 1);
  const size_t frame = stream.num_frames();
  const size_t total = in.size() + tail;
  std::vector<double> out;
  out.reserve(total + frame);
  std::vector<float> block(frame);
  // ProcessStream takes an array of channel pointers; for one channel, the address of this pointer
  // serves, and the block is overwritten in place.
  float* channel = block.data();
  // Only whole frames are processed, so the output is rounded up: at 16 kHz a frame has 160
  // samples, and a total of 1000 yields 7 frames or 1120 samples.
  for (size_t start = 0; start < total; start += frame) {
    for (size_t i = 0; i < frame; ++i)
      block[i] = start + i < in.size() ? static_cast<float>(in[start + i]) : 0.0f;
    if (module->ProcessStream(&channel, stream, stream, &channel) !=
        webrtc::AudioProcessing::kNoError)
      throw std::runtime_error("WebRTC noise suppression failed at " + std::to_string(sampleRate) +
                               " Hz");
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

Audio WebRtcDenoise(const Audio& noisy, int level, double delay, double* cpuSeconds) {
  Audio out;
  out.sampleRate = noisy.sampleRate;
  double cpu = 0;
  for (const std::vector<double>& channel : noisy.channels) {
    // The timed span includes creating the module but not the alignment. The delay must not be
    // negative, as it is converted to an unsigned tail length: 100.5 gives 100 + 32 = 132 samples.
    const double start = ThreadCpuSeconds();
    // The tail covers the delay and the interpolation's reach past it.
    const std::vector<double> y =
        WebRtcChannel(channel, noisy.sampleRate, level, static_cast<size_t>(delay) + 32);
    cpu += ThreadCpuSeconds() - start;
    out.channels.push_back(ReadAt(y, delay, channel.size()));
  }
  if (cpuSeconds != nullptr) *cpuSeconds = cpu;
  return out;
}
