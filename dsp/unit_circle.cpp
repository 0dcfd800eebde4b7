/*
 * Fills a table of angles on demand: the first request for a slot computes both values and later
 * ones read them back.
 */
#include "dsp/unit_circle.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.141592653589793;

}  // namespace

UnitCircle::UnitCircle(int steps)
    : steps_(steps),
      cosine_(2 * static_cast<size_t>(steps), std::numeric_limits<double>::quiet_NaN()),
      sine_(2 * static_cast<size_t>(steps)) {}

void UnitCircle::At(int m, int M, double& cosine, double& sine) {
  // With steps_ = 8, 1/4 and 2/8 share slot 2.
  const size_t index = static_cast<size_t>(m) * static_cast<size_t>(steps_ / M);
  if (std::isnan(cosine_[index])) {
    const double angle = kPi * (static_cast<double>(m) / M);
    cosine_[index] = std::cos(angle);
    sine_[index] = std::sin(angle);
  }
  cosine = cosine_[index];
  sine = sine_[index];
}
