// The effect's sizes and limits that the stand-in host explains its failures with: the internal
// frame and the noise history that the effect takes when it is created at a sample rate, and the
// most storage it gives its noise histories. They are the effect's own rules, repeated here for
// the messages only: an effect that was not created cannot be asked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "xarphost/hosting/hosted_effect.h"
#include "xarphost/hosting/plugin_library.h"

// The noise history that the effect takes at most: 512 MiB for one channel, 8 GiB for all.
constexpr double kMaxChannelHistoryBytes = 536870912.0;
constexpr double kMaxHistoryBytes = 8589934592.0;

// A size in whole megabytes: "1205 MB".
std::string Megabytes(double bytes);

// The largest sample rate at which the effect can be created: beyond it, the 1.5 s of noise
// history that it keeps at creation exceed its limit.
int32_t LargestSampleRate();

// HostedEffect for config, or std::runtime_error saying why the effect could not be created at
// config's sample rate: the noise history that the rate asks for, beyond the effect's limit
// (with the largest rate it takes), or storage that could not be had.
std::unique_ptr<HostedEffect> CreateEffect(const PluginLibrary& library, const HostConfig& config);
