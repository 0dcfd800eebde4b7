// speex_runner: SpeexDSP's preprocessor over every channel of an audio file, the yardstick of
// xarphost's throughput (bench/throughput.sh). Noise suppression only (no gain control, voice
// detection or dereverberation), 20 ms frames, one preprocessor state per channel. It reads and
// writes files with xarphost's own audio file code, so that the two programs differ in the
// denoiser alone. The output keeps the input's sample format and length and is not aligned
// (the preprocessor's delay stays in it).
//
//   speex_runner IN OUT           denoise IN into OUT
//   speex_runner --copy IN OUT    only read and write: the cost of the file input and output
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "xarphost/audio/audio_file.h"

namespace {

const char kUsage[] = "usage: speex_runner [--copy] IN OUT\n";

// One channel's preprocessor, freed with the object.
class Preprocessor {
 public:
  Preprocessor(int frame, int32_t sampleRate)
      : state_(speex_preprocess_state_init(frame, sampleRate)) {
    if (state_ == nullptr) throw std::runtime_error("speex_preprocess_state_init failed");
    int on = 1, off = 0;
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_AGC, &off);
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_DEREVERB, &off);
  }
  ~Preprocessor() { speex_preprocess_state_destroy(state_); }
  Preprocessor(const Preprocessor&) = delete;
  Preprocessor& operator=(const Preprocessor&) = delete;

  void Run(spx_int16_t* frame) { speex_preprocess_run(state_, frame); }

 private:
  SpeexPreprocessState* state_;
};

// The preprocessor takes 16-bit samples.
spx_int16_t ToInt16(double value) {
  return static_cast<spx_int16_t>(std::clamp(std::lround(value * 32768.0), -32768L, 32767L));
}

void Run(const std::string& input, const std::string& output, bool copyOnly) {
  std::unique_ptr<AudioReader> reader = OpenAudioReader(input);
  const AudioInfo info = reader->info();
  std::unique_ptr<AudioWriter> writer = OpenAudioWriter(output, info);
  const int frame = info.sampleRate / 50;
  if (frame <= 0) throw std::runtime_error("the sample rate is too low for 20 ms frames");
  const size_t channels = static_cast<size_t>(info.channels);
  std::vector<std::unique_ptr<Preprocessor>> preprocessors;
  if (!copyOnly)
    for (size_t c = 0; c < channels; ++c)
      preprocessors.push_back(std::make_unique<Preprocessor>(frame, info.sampleRate));

  std::vector<double> interleaved(static_cast<size_t>(frame) * channels);
  std::vector<spx_int16_t> block(static_cast<size_t>(frame));
  for (;;) {
    const size_t got = static_cast<size_t>(reader->Read(interleaved.data(), frame));
    if (got == 0) break;
    for (size_t c = 0; c < preprocessors.size(); ++c) {
      // The last partial frame is padded with silence.
      for (size_t i = 0; i < got; ++i) block[i] = ToInt16(interleaved[i * channels + c]);
      std::fill(block.begin() + static_cast<std::ptrdiff_t>(got), block.end(), 0);
      preprocessors[c]->Run(block.data());
      for (size_t i = 0; i < got; ++i) interleaved[i * channels + c] = block[i] / 32768.0;
    }
    writer->Write(interleaved.data(), static_cast<int64_t>(got));
    if (got < static_cast<size_t>(frame)) break;
  }
  writer->Commit();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const bool copyOnly = !arguments.empty() && arguments[0] == "--copy";
  if (copyOnly) arguments.erase(arguments.begin());
  if (arguments.size() != 2) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  try {
    Run(arguments[0], arguments[1], copyOnly);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "speex_runner: %s\n", error.what());
    return 1;
  }
}
