// libFuzzer entry point for xarphost's built-in WAV reader: the input is the bytes of a file.
// The reader opens them as a file and as a stream (a pipe), and either refuses them with
// std::runtime_error or reads them; then it must:
//   - give a format it can deliver: 1 or more channels at a positive rate;
//   - yield no more samples than the bytes hold (each takes at least one), and, with a known
//     length, exactly that many frames (a cut-off file is an error, not a shorter recording);
//   - deliver integer and logarithmic samples within full scale;
//   - read the file and the stream alike: the same samples, or an error from both.
// Anything else (another exception, a crash, a hang, an allocation beyond the input) is a
// finding.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/host_fuzz_input.h"
#include "xarphost/audio/audio_file.h"

namespace {

struct Reading {
  bool ok = false;
  AudioInfo info;
  std::vector<double> samples;
};

void Fail(const char* what) {
  std::fprintf(stderr, "WAV reader: %s\n", what);
  __builtin_trap();
}

Reading ReadAll(const uint8_t* data, size_t size, InputFile::Kind kind) {
  const InputFile input(data, size, kind);
  Reading reading;
  try {
    std::unique_ptr<AudioReader> reader = OpenWavReader(input.path());
    reading.info = reader->info();
    const AudioInfo& info = reading.info;
    if (info.channels < 1 || info.sampleRate <= 0) Fail("a format without channels or rate");
    const int64_t channels = info.channels;
    // Blocks of at most 64 Ki samples, whatever the channel count.
    const int64_t blockFrames = std::max<int64_t>(1, 65536 / channels);
    std::vector<double> block(static_cast<size_t>(blockFrames * channels));
    int64_t frames = 0;
    for (;;) {
      const int64_t got = reader->Read(block.data(), blockFrames);
      if (got < 0 || got > blockFrames) Fail("a block of an impossible length");
      frames += got;
      if (frames * channels > static_cast<int64_t>(size)) Fail("more samples than bytes");
      reading.samples.insert(reading.samples.end(), block.begin(),
                             block.begin() + static_cast<std::ptrdiff_t>(got * channels));
      if (got < blockFrames) break;
    }
    if (info.frames >= 0 && frames != info.frames) Fail("a length other than the one announced");
    const bool bounded = info.format != SampleFormat::Float32 && info.format != SampleFormat::Other;
    if (bounded) {
      for (double x : reading.samples)
        if (!(std::fabs(x) <= 1.0)) Fail("an integer sample beyond full scale");
    }
    reading.ok = true;
  } catch (const std::runtime_error&) {
    reading.ok = false;
  }
  return reading;
}

bool SameSamples(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;  // what a pipe holds without a reader
  const Reading file = ReadAll(data, size, InputFile::kFile);
  const Reading stream = ReadAll(data, size, InputFile::kStream);
  if (file.ok != stream.ok) Fail("the file and the stream disagree on whether it reads");
  if (!file.ok) return 0;
  if (file.info.channels != stream.info.channels ||
      file.info.sampleRate != stream.info.sampleRate || file.info.format != stream.info.format)
    Fail("the file and the stream give different formats");
  if (!SameSamples(file.samples, stream.samples))
    Fail("the file and the stream give different samples");
  return 0;
}
