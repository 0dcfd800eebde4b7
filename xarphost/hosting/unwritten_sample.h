// What a host puts into every output sample before the effect's Process, to find the samples the
// effect did not write: a quiet NaN with a payload of its own. The effect writes only finite
// samples (it takes samples that are not finite for silence), so a sample that still holds this
// was not written.
#pragma once

#include <cstdint>
#include <cstring>

constexpr uint64_t kUnwrittenBits = 0x7ff8'0000'dead'beefULL;

inline double UnwrittenSample() {
  double value;
  std::memcpy(&value, &kUnwrittenBits, sizeof value);
  return value;
}

inline bool IsUnwritten(double sample) {
  uint64_t bits;
  std::memcpy(&bits, &sample, sizeof bits);
  return bits == kUnwrittenBits;
}
