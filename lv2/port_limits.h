// The value a control port's float gives the effect: the decimal the user meant (DecimalValue),
// held to the limits of the port's control before anything converts it (a list entry, a frame
// size or a history length becomes an integer). A NaN or infinite value changes nothing: the
// port keeps the value it had. A finite value beyond the limits is the nearest limit, which is
// what the effect's control would make of it.
//
// Real-time safe: allocates nothing.
#pragma once

#include <cstdint>

#include "lv2/effect_settings.h"

struct PortLimits {
  double lowest, highest;
};

// The limits of control port index at sampleRate.
PortLimits LimitsOfPort(int index, int32_t sampleRate);

// The value of port index from the host's float; previous where the float is not finite.
double LimitedPortValue(int index, float value, double previous, int32_t sampleRate);
