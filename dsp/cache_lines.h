// Buffers that start on cache lines: a vector load that straddles two lines costs a second
// access, and a std::vector's own alignment (16 bytes) would leave that to chance.
#pragma once

#include <cstdint>
#include <vector>

// Doubles per 64-byte cache line.
constexpr int kLineDoubles = 8;

// count doubles rounded up to whole lines (an int or a size_t).
template <typename Count>
Count WholeLines(Count count) {
  return (count + kLineDoubles - 1) / kLineDoubles * kLineDoubles;
}

// The first double of storage that starts a line; storage needs kLineDoubles spare doubles at
// its end for it.
inline double* LineAligned(std::vector<double>& storage) {
  constexpr std::uintptr_t kBytes = kLineDoubles * sizeof(double);
  const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
  const auto rounded = (address + kBytes - 1) & ~(kBytes - 1);
  return storage.data() + (rounded - address) / sizeof(double);
}
