/*
 * Runs a denoiser in a child process and exchanges audio with it through raw float files. Channels
 * are resampled to 48 kHz, padded, written, processed and read back, then shifted by the delay and
 * returned to their own rate and length. The file names in dir are fixed, so runs at the same time
 * need separate directories.
 */
#include "eval/rnnoise_denoiser.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>

#include "eval/child_process.h"
#include "eval/resample.h"

namespace fs = std::filesystem;

namespace {

// Samples are narrowed to 32-bit floats in the machine's byte order, one whole channel after
// another, with no header.
void WriteFloats(const std::string& path, const std::vector<std::vector<double>>& channels) {
  std::ofstream file(path, std::ios::binary);
  for (const std::vector<double>& channel : channels) {
    const std::vector<float> samples(channel.begin(), channel.end());
    file.write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * sizeof(float)));
  }
  // Flushing here brings out buffered write errors; a failed open shows up here too.
  if (!file.flush()) throw std::runtime_error(path + ": cannot write");
}

std::vector<std::vector<double>> ReadFloats(const std::string& path, size_t count, size_t length) {
  std::ifstream file(path, std::ios::binary);
  std::vector<float> samples(count * length);
  file.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(float)));
  // The size must match exactly: two channels of 48000 samples need 384000 bytes, and either a
  // short read or one byte more throws.
  if (file.gcount() != static_cast<std::streamsize>(samples.size() * sizeof(float)) ||
      file.peek() != std::ifstream::traits_type::eof())
    throw std::runtime_error(path + ": not " + std::to_string(count) + " channels of " +
                             std::to_string(length) + " samples");
  std::vector<std::vector<double>> channels;
  for (size_t c = 0; c < count; ++c)
    channels.emplace_back(samples.begin() + c * length, samples.begin() + (c + 1) * length);
  return channels;
}

}  // namespace

std::vector<std::vector<double>> RunRnnoise(const RnnoiseProgram& program,
                                            const std::vector<std::vector<double>>& channels,
                                            const std::string& dir, double* cpuSeconds) {
  const std::string in = (fs::path(dir) / "rnnoise-in.f32").string();
  const std::string out = (fs::path(dir) / "rnnoise-out.f32").string();
  const std::string messages = (fs::path(dir) / "rnnoise.log").string();
  WriteFloats(in, channels);
  RunProgram({program.node, program.runner, std::to_string(channels.size()), in, out}, messages);
  // The first channel's length stands for all of them, since the file holds no lengths.
  std::vector<std::vector<double>> result =
      ReadFloats(out, channels.size(), channels.empty() ? 0 : channels[0].size());
  // The runner's last line: {"cpuSeconds":0.123}
  std::smatch match;
  // Kept in a named string because match holds iterators into it.
  const std::string text = ReadText(messages);
  if (!std::regex_search(text, match, std::regex("\"cpuSeconds\":([0-9.eE+-]+)")))
    throw std::runtime_error("rnnoise_runner reported no processor time:\n" + text);
  if (cpuSeconds != nullptr) *cpuSeconds = std::stod(match[1]);
  // Reached only on success; after an exception the exchange files stay in dir, and the log stays
  // in both cases.
  fs::remove(in);
  fs::remove(out);
  return result;
}

Audio RnnoiseDenoise(const RnnoiseProgram& program, const Audio& noisy, double delay,
                     const std::string& dir, double* cpuSeconds) {
  std::vector<std::vector<double>> at48k;
  for (const std::vector<double>& channel : noisy.channels) {
    at48k.push_back(Resample(channel, noisy.sampleRate, kRnnoiseRate));
    // The tail covers the delay and the interpolation's reach past it.
    at48k.back().resize(at48k.back().size() + static_cast<size_t>(delay) + 32, 0.0);
  }
  const std::vector<std::vector<double>> denoised = RunRnnoise(program, at48k, dir, cpuSeconds);
  Audio out;
  out.sampleRate = noisy.sampleRate;
  for (size_t c = 0; c < denoised.size(); ++c) {
    // Takes off the padding, so a delay of 960.5 drops 992 samples and restores the length before
    // padding. The delay must not be negative.
    const std::vector<double> aligned =
        ReadAt(denoised[c], delay, denoised[c].size() - static_cast<size_t>(delay) - 32);
    out.channels.push_back(Resample(aligned, kRnnoiseRate, noisy.sampleRate));
    // Both conversions round the length down: 100 samples at 44.1 kHz become 108, then 99, so a
    // zero is added to match the input.
    out.channels.back().resize(noisy.channels[c].size(), 0.0);
  }
  return out;
}
