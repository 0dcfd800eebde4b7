#include "xarphost/hosting/effect_limits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

// The effect at creation: two channels, the internal frame N by the rate, and 1.5 s of history,
// max(1, ceil(1.5 fs / N + 0.5)) frames of N + 1 bins of doubles per channel.
constexpr int32_t kChannelsAtCreation = 2;

int32_t FrameSizeAtCreation(int32_t rate) {
  if (rate == 44100 || rate == 48000) return 1024;
  return rate == 32000 ? 512 : 256;
}

double HistoryAtCreation(int32_t rate) {
  return std::max(1.0, std::ceil(1.5 * rate / FrameSizeAtCreation(rate) + 0.5));
}

// The most frames of history the effect takes for one channel of n + 1 bins.
double LargestHistory(int32_t n) {
  const double bins = n + 1.0;
  return std::min(std::floor(kMaxChannelHistoryBytes / 8.0 / bins),
                  std::floor(kMaxHistoryBytes / (8.0 * bins * kChannelsAtCreation)));
}

std::string Whole(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

}  // namespace

std::string Megabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f MB", bytes / 1e6);
  return text;
}

int32_t LargestSampleRate() {
  // The large rates all take N = 256: the rate at which the history reaches the limit, made
  // exact with the effect's own rounding.
  const double history = LargestHistory(256);
  int32_t rate = static_cast<int32_t>(std::floor((history - 0.5) * 256 / 1.5));
  while (HistoryAtCreation(rate + 1) <= history) ++rate;
  while (HistoryAtCreation(rate) > history) --rate;
  return rate;
}

std::unique_ptr<HostedEffect> CreateEffect(const PluginLibrary& library, const HostConfig& config) {
  try {
    return std::make_unique<HostedEffect>(library, config);
  } catch (const EffectNotCreated& error) {
    const int32_t rate = config.sampleRate;
    const int32_t n = FrameSizeAtCreation(rate);
    const double history = HistoryAtCreation(rate);
    const double channelBytes = 8.0 * (n + 1.0) * history;
    std::string message = std::string(error.what()) + " at " + std::to_string(rate) + " Hz";
    const std::string wanted = ": at that rate its noise history of 1.5 s takes " + Whole(history) +
                               " frames of " + std::to_string(n + 1) + " bins (" +
                               Megabytes(channelBytes) + ") per channel";
    if (history > LargestHistory(n))
      throw std::runtime_error(
          message + wanted + ", beyond its limit of " + Whole(LargestHistory(n)) + " frames (" +
          Megabytes(kMaxChannelHistoryBytes) + "); the effect takes sample rates up to " +
          std::to_string(LargestSampleRate()) + " Hz");
    if (sizeof(void*) == 4)
      throw std::runtime_error(message + wanted +
                               ", which could not be had, most likely because a 32-bit effect "
                               "has at most 2 to 4 GB of address space; a 64-bit build takes it");
    throw std::runtime_error(message + ": its storage could not be had");
  }
}
