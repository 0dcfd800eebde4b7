// Reading and writing the values that the host passes by address. The host's buffers carry no
// alignment promise, so every access copies bytes.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

inline int32_t ReadInt(const void* value, int index = 0) {
  int32_t result;
  std::memcpy(&result, static_cast<const char*>(value) + index * sizeof result, sizeof result);
  return result;
}

inline double ReadDouble(const void* value, int index = 0) {
  double result;
  std::memcpy(&result, static_cast<const char*>(value) + index * sizeof result, sizeof result);
  return result;
}

inline void WriteInt(void* value, int32_t x, int index = 0) {
  std::memcpy(static_cast<char*>(value) + index * sizeof x, &x, sizeof x);
}

inline void WriteDouble(void* value, double x, int index = 0) {
  std::memcpy(static_cast<char*>(value) + index * sizeof x, &x, sizeof x);
}

// Whether all count doubles at value are finite: a NaN would pass every clamp (each comparison
// with it is false) and an infinity would reach the engine's arithmetic.
inline bool AllFinite(const void* value, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(ReadDouble(value, i))) return false;
  }
  return true;
}
