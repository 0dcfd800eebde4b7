/*
 * Computes a sine as interleaved stereo samples and writes it in one call; Commit() must follow,
 * as the target is not replaced without it.
 */
#include "tests/xarphost/test_recordings.h"

#include <cmath>
#include <memory>
#include <vector>

#include "xarphost/audio/audio_file.h"

void WriteStereoTone(const std::string& path, int32_t sampleRate, int frames, double words,
                     double step) {
  AudioInfo info;
  info.sampleRate = sampleRate;
  info.channels = 2;
  info.frames = frames;
  std::vector<double> samples(2 * static_cast<size_t>(frames));
  // i / 2 is the frame, so samples 6 and 7 both belong to frame 3. Rounding before the division
  // puts the values exactly on 16-bit steps.
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = std::round(words * std::sin(step * static_cast<double>(i / 2))) / 32768;
  std::unique_ptr<AudioWriter> writer = OpenWavWriter(path, info);
  writer->Write(samples.data(), frames);
  writer->Commit();
}
