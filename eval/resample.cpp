#include "eval/resample.h"

#include <cmath>
#include <numeric>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kZeroCrossings = 12;

double Blackman(double x) {  // x in -1 .. 1
  return 0.42 + 0.5 * std::cos(kPi * x) + 0.08 * std::cos(2 * kPi * x);
}

// The interpolation kernel for an output instant `fraction` of an input sample past the input
// sample it is based on, for a low-pass at `cutoff` cycles per input sample; taps -half .. half.
std::vector<double> Kernel(double fraction, double cutoff, int half) {
  std::vector<double> kernel(2 * half + 1);
  for (int k = -half; k <= half; ++k) {
    const double d = k - fraction;  // distance from the output instant, in input samples
    const double x = 2 * cutoff * d;
    const double sinc = x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
    const double w = std::fabs(d) < half ? Blackman(d / half) : 0.0;
    kernel[k + half] = 2 * cutoff * sinc * w;
  }
  return kernel;
}

int HalfLength(double cutoff) {
  return static_cast<int>(std::ceil(kZeroCrossings / (2 * cutoff)));
}

// The kernel applied around input sample `base`.
double Filter(const std::vector<double>& input, int64_t base, const std::vector<double>& kernel,
              int half) {
  const int64_t length = static_cast<int64_t>(input.size());
  double sum = 0;
  for (int k = -half; k <= half; ++k) {
    const int64_t n = base + k;
    if (n >= 0 && n < length) sum += input[n] * kernel[k + half];
  }
  return sum;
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
  const int half = HalfLength(cutoff);
  std::vector<std::vector<double>> kernels;
  for (int64_t p = 0; p < up; ++p)
    kernels.push_back(Kernel(static_cast<double>(p * down % up) / up, cutoff, half));
  const int64_t outLength = static_cast<int64_t>(input.size()) * up / down;
  std::vector<double> out(outLength);
  for (int64_t m = 0; m < outLength; ++m)
    out[m] = Filter(input, m * down / up, kernels[m % up], half);
  return out;
}

std::vector<double> ReadAt(const std::vector<double>& input, double start, size_t length) {
  const double whole = std::floor(start);
  const int64_t base = static_cast<int64_t>(whole);
  std::vector<double> out(length, 0.0);
  if (start == whole) {
    for (size_t m = 0; m < length; ++m) {
      const int64_t n = base + static_cast<int64_t>(m);
      if (n >= 0 && n < static_cast<int64_t>(input.size())) out[m] = input[n];
    }
    return out;
  }
  const double cutoff = 0.95 * 0.5;
  const int half = HalfLength(cutoff);
  const std::vector<double> kernel = Kernel(start - whole, cutoff, half);
  for (size_t m = 0; m < length; ++m)
    out[m] = Filter(input, base + static_cast<int64_t>(m), kernel, half);
  return out;
}
