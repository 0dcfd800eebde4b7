// Whole audio files in memory for the measuring tools: read through xarphost's audio files
// (interleaved, nominal full scale ±1) and written as 32-bit float WAV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AudioBuffer {
  int32_t sampleRate = 0;
  int32_t channels = 0;
  std::vector<double> samples;  // interleaved, frames() * channels values

  int64_t frames() const { return channels > 0 ? int64_t(samples.size()) / channels : 0; }
  double& at(int64_t frame, int32_t channel) { return samples[frame * channels + channel]; }
  double at(int64_t frame, int32_t channel) const { return samples[frame * channels + channel]; }
};

// Reads the whole file; throws std::runtime_error naming it when it cannot be read.
AudioBuffer ReadAudioFile(const std::string& path);

// Writes the buffer as a 32-bit float WAV file (in place of path only once complete).
void WriteFloatWav(const std::string& path, const AudioBuffer& audio);

// Parses a whole decimal number; throws std::runtime_error naming the option otherwise.
double ParseNumber(const std::string& option, const std::string& text);

// Throws std::runtime_error unless both files have the same rate, channels and length.
void RequireSameShape(const AudioBuffer& a, const std::string& pathA, const AudioBuffer& b,
                      const std::string& pathB);
