// The ids of the effect's controls by name, for code that names one control (the catalogue,
// controls/control_catalogue.cpp, describes them all). Header only: the bindings that reach the
// effect through its interface (xarphost) name the same ids without linking anything.
#pragma once

#include <cstdint>

constexpr int32_t kFrameSizeControl = 0;           // "Internal FrameSize (pot2)"
constexpr int32_t kLinearControl = 2;              // "Super-Gaussian Linear Val (mu)"
constexpr int32_t kExponentControl = 3;            // "Super-Gaussian Exp Value (n)"
constexpr int32_t kHistoryControl = 4;             // "PSD Est History Len"
constexpr int32_t kSpeechModelControl = 5;         // "Speech Model"
constexpr int32_t kChannelControl = 13;            // "Num Channel"
constexpr int32_t kResetControl = 23;              // "Algorithm Reset"
constexpr int32_t kShelvingPositionControl = 24;   // "Shelving Position"
constexpr int32_t kShelvingDownStream = 1;         // its value "Down-Stream"
constexpr int32_t kGainLimitedFramesControl = 32;  // read only: channel-frames the gain limit held
constexpr int32_t kGainFramesControl = 33;         // read only: channel-frames with a gain
