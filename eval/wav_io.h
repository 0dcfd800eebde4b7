// WAV files for the evaluation: read PCM 16/24/32-bit or IEEE float 32-bit (plain or extensible
// headers), write IEEE float 32-bit. Samples are nominal full scale ±1, one vector per channel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Audio {
  int32_t sampleRate = 0;
  std::vector<std::vector<double>> channels;
  size_t length() const { return channels.empty() ? 0 : channels[0].size(); }
};

// Throws std::runtime_error naming the file when it cannot be read or is no such WAV file.
Audio ReadWav(const std::string& path);
// Writes to a temporary beside path and renames it over path. Throws std::runtime_error.
void WriteWav(const std::string& path, const Audio& audio);
