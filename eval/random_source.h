// A seeded random source whose numbers are the same on every platform: std::mt19937_64's raw
// output is fixed by the standard; the conversions to uniform and Gaussian numbers are our own
// (the standard library's distributions may differ between implementations).
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

class RandomSource {
 public:
  explicit RandomSource(uint64_t seed) : engine_(seed) {}
  // Uniform in [0, 1).
  double Uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
  double Uniform(double low, double high) { return low + (high - low) * Uniform(); }
  // An integer in [0, count).
  size_t Index(size_t count) { return static_cast<size_t>(Uniform() * count); }
  // Standard normal, by the Box-Muller transform.
  double Gaussian() {
    if (spare_) {
      spare_ = false;
      return spareValue_;
    }
    const double u = 1.0 - Uniform(), v = Uniform();
    const double r = std::sqrt(-2.0 * std::log(u)), angle = 6.283185307179586 * v;
    spareValue_ = r * std::sin(angle);
    spare_ = true;
    return r * std::cos(angle);
  }

 private:
  std::mt19937_64 engine_;
  bool spare_ = false;
  double spareValue_ = 0;
};
