#include "dsp/unit_circle.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

}  // namespace

UnitCircle::UnitCircle(int steps)
    : steps_(steps), cosine_(2 * steps), sine_(2 * steps), known_(2 * steps, false) {}

void UnitCircle::At(int m, int M, double& cosine, double& sine) {
  const int index = m * (steps_ / M);
  if (!known_[index]) {
    const double angle = kPi * (static_cast<double>(m) / M);
    cosine_[index] = std::cos(angle);
    sine_[index] = std::sin(angle);
    known_[index] = true;
  }
  cosine = cosine_[index];
  sine = sine_[index];
}
