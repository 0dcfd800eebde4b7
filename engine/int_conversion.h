// Conversion of a computed double to a 32-bit integer, truncating toward zero. Values beyond the
// int32 range (an absurd sample rate times a long transient) saturate, and NaN gives 0, where a
// plain cast would be undefined.
#pragma once

#include <cstdint>

inline int32_t TruncateToInt32(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}
