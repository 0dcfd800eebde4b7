#include "lv2/port_value.h"

#include <cmath>

namespace {

// Powers of ten that a double holds exactly.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLargestExactPower = 22;

}  // namespace

double DecimalValue(float value) {
  if (!std::isfinite(value) || value == 0.0f) return value;
  const double magnitude = std::fabs(static_cast<double>(value));
  const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
  for (int digits = 1; digits <= 9; ++digits) {
    // The decimal with this many significant digits, as the nearest double: an integer over
    // (or times) an exact power of ten, one correctly rounded operation.
    const int places = digits - 1 - exponent;
    if (places > kLargestExactPower || -places > kLargestExactPower) break;
    double decimal;
    if (places >= 0) {
      const double scale = kPowersOfTen[places];
      decimal = std::nearbyint(magnitude * scale) / scale;
    } else {
      const double scale = kPowersOfTen[-places];
      decimal = std::nearbyint(magnitude / scale) * scale;
    }
    if (static_cast<float>(decimal) == static_cast<float>(magnitude))
      return std::copysign(decimal, static_cast<double>(value));
  }
  return value;
}
