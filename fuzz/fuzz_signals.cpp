/*
 * Decodes a test signal from fuzz input once, then renders it block by block. PickSignal settles
 * shape, level and special values in a SignalSpec, and FillSignal computes samples from that
 * struct alone, taking no more input. The channels share one noise state and one position, so the
 * order in which they are filled affects what each receives.
 */
#include "fuzz/fuzz_signals.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

double NextNoise(uint64_t& state) {
  // xorshift64*, uniform in -1..1
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  const uint64_t x = state * 2685821657736338717ull;
  // The top 53 bits fill a double exactly: 0 gives -1.0, 2^52 gives 0.0, and 1.0 itself is not
  // reached.
  return static_cast<double>(x >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

}  // namespace

SignalSpec PickSignal(FuzzInput& data) {
  static const double kLevels[] = {0.0,          1e-300, 1e-6,   1e-3,    0.1,
                                   1.0,          100.0,  3000.0, 32767.0, 131072.0,
                                   2147483392.0, 1e10,   1e150,  1e300,   DBL_MAX};
  static const double kSpecial[] = {std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    DBL_MAX,
                                    -DBL_MAX,
                                    std::numeric_limits<double>::denorm_min(),
                                    1e300,
                                    0.0};
  SignalSpec signal;
  signal.kind = data.ConsumeIntegralInRange(0, 4);
  signal.level = kLevels[data.ConsumeIntegralInRange<size_t>(0, std::size(kLevels) - 1)];
  signal.frequency = data.ConsumeFloatingPointInRange(0.0, 0.5);
  // Xorshift never leaves a zero state, so the low bit is forced on.
  signal.state = data.ConsumeIntegral<uint64_t>() | 1;
  if (signal.kind == 3) {
    signal.pattern.push_back(data.ConsumeRawDouble());
  } else if (signal.kind == 4) {
    // At least one entry, since FillSignal takes the position modulo the pattern's size.
    const size_t count = data.ConsumeIntegralInRange<size_t>(1, 16);
    for (size_t i = 0; i < count; ++i) {
      signal.pattern.push_back(data.ConsumeRawDouble());
    }
  }
  if (data.ConsumeBool()) {
    signal.special = kSpecial[data.ConsumeIntegralInRange<size_t>(0, std::size(kSpecial) - 1)];
    signal.specialPeriod = data.ConsumeIntegralInRange<size_t>(1, 5000);
    signal.specialChannels = data.ConsumeIntegral<uint64_t>();
  }
  return signal;
}

void FillSignal(SignalSpec& signal, int c, double* samples, size_t n) {
  const size_t start = signal.position;
  for (size_t i = 0; i < n; ++i) {
    double x = 0.0;
    switch (signal.kind) {
      case 1:
        x = signal.level * NextNoise(signal.state);
        break;
      case 2:
        x = signal.level * (std::sin(6.283185307179586 * signal.frequency * (start + i) + c) +
                            0.1 * NextNoise(signal.state));
        break;
      case 3:
        x = signal.pattern[0];
        break;
      case 4:
        x = signal.pattern[(start + i) % signal.pattern.size()];
        break;
      default:
        break;
    }
    // Channels wrap at 64, so channel 70 follows bit 6. A period of 0 must be ruled out before the
    // modulo.
    if (signal.specialPeriod != 0 && ((signal.specialChannels >> (c % 64)) & 1) != 0 &&
        (start + i) % signal.specialPeriod == 0) {
      x = signal.special;
    }
    samples[i] = x;
  }
  // Channels filled after channel 0 start n samples further on.
  if (c == 0) signal.position += n;
}
