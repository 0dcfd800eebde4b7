// Whole audio files in memory, through xarphost's readers and writers.
#include "tools/audio_buffer.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "xarphost/audio/audio_file.h"

// Loads whole recordings into interleaved doubles, writes them back as WAV, and holds two checks:
// number parsing and shape comparison. Reading gathers fixed blocks until a short one; writing
// hands the whole buffer over at once and commits last. The checks report failure by throwing
// std::runtime_error, with a message that names the option or the paths.
AudioBuffer ReadAudioFile(const std::string& path) {
  std::unique_ptr<AudioReader> reader = OpenAudioReader(path);
  AudioBuffer audio;
  audio.sampleRate = reader->info().sampleRate;
  audio.channels = reader->info().channels;
  const int64_t block = 4096;
  std::vector<double> chunk(size_t(block) * audio.channels);
  for (;;) {
    const int64_t got = reader->Read(chunk.data(), block);
    audio.samples.insert(audio.samples.end(), chunk.begin(), chunk.begin() + got * audio.channels);
    // A short block ends the file, so 8192 frames take a third read that returns 0.
    if (got < block) break;
  }
  return audio;
}

void WriteFloatWav(const std::string& path, const AudioBuffer& audio) {
  AudioInfo info;
  info.sampleRate = audio.sampleRate;
  info.channels = audio.channels;
  info.frames = audio.frames();
  info.format = SampleFormat::Float32;
  std::unique_ptr<AudioWriter> writer = OpenWavWriter(path, info);
  writer->Write(audio.samples.data(), audio.frames());
  writer->Commit();
}

double ParseNumber(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so "5x" leaves end on the x. "inf", "nan"
  // and an overflowing "1e999" parse to their end and are caught by isfinite.
  if (text.empty() || *end != '\0' || !std::isfinite(value)) {
    throw std::runtime_error(option + " needs a number, not \"" + text + "\"");
  }
  return value;
}

void RequireSameShape(const AudioBuffer& a, const std::string& pathA, const AudioBuffer& b,
                      const std::string& pathB) {
  auto shape = [](const AudioBuffer& audio) {
    return std::to_string(audio.channels) + " channels at " + std::to_string(audio.sampleRate) +
           " Hz, " + std::to_string(audio.frames()) + " frames";
  };
  if (a.channels != b.channels || a.sampleRate != b.sampleRate || a.frames() != b.frames()) {
    throw std::runtime_error(pathB + " (" + shape(b) + ") does not match " + pathA + " (" +
                             shape(a) + ")");
  }
}
