#include "eval/resample.h"

#include <cmath>
#include <numeric>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kZeroCrossings = 12;

double Blackman(double x) {  // x in -1 .. 1
  return 0.42 + 0.5 * std::cos(kPi * x) + 0.08 * std::cos(2 * kPi * x);
}

}  // namespace

std::vector<double> Resample(const std::vector<double>& input, int32_t fromRate, int32_t toRate) {
  if (fromRate == toRate) return input;
  // The output instants repeat their position between input samples every `phases` outputs,
  // so one kernel per phase serves the whole signal.
  const int64_t g = std::gcd(fromRate, toRate);
  const int64_t up = toRate / g, down = fromRate / g;  // output m is at input m * down / up
  const double cutoff =
      0.95 * 0.5 * std::min(fromRate, toRate) / fromRate;  // cycles per input sample
  const int half = static_cast<int>(std::ceil(kZeroCrossings / (2 * cutoff)));
  std::vector<std::vector<double>> kernels(up, std::vector<double>(2 * half + 1));
  for (int64_t p = 0; p < up; ++p) {
    const double fraction = static_cast<double>(p * down % up) / up;
    for (int k = -half; k <= half; ++k) {
      const double d = k - fraction;  // distance from the output instant, in input samples
      const double x = 2 * cutoff * d;
      const double sinc = x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
      const double w = std::fabs(d) < half ? Blackman(d / half) : 0.0;
      kernels[p][k + half] = 2 * cutoff * sinc * w;
    }
  }
  const int64_t length = static_cast<int64_t>(input.size());
  const int64_t outLength = length * up / down;
  std::vector<double> out(outLength);
  for (int64_t m = 0; m < outLength; ++m) {
    const int64_t base = m * down / up;
    const std::vector<double>& h = kernels[m % up];
    double sum = 0;
    for (int k = -half; k <= half; ++k) {
      const int64_t n = base + k;
      if (n >= 0 && n < length) sum += input[n] * h[k + half];
    }
    out[m] = sum;
  }
  return out;
}
