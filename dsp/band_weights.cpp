#include "dsp/band_weights.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

constexpr double kCentreFreqs[kBandCount] = {
    24.803, 31.25,  39.373, 49.606, 62.5,   78.745, 99.213,  125.0,   157.49,  198.43,
    250.0,  314.98, 396.85, 500.0,  629.96, 793.7,  1000.0,  1259.9,  1587.4,  2000.0,
    2519.8, 3174.8, 4000.0, 5039.7, 6349.6, 8000.0, 10079.0, 12699.0, 16000.0, 20158.0};
constexpr int32_t kNominalFreqs[kBandCount] = {
    25,  31,   40,   50,   63,   80,   100,  125,  160,  200,  250,  315,   400,   500,   630,
    800, 1000, 1200, 1600, 2000, 2500, 3000, 4000, 5000, 6000, 8000, 10000, 12000, 16000, 20000};

enum class Shape { kFirst, kMiddle, kLast };

double RaisedCosine(double x) {
  return 0.5 * std::cos(kPi * x) + 0.5;
}

// A bin bound computed in double, as an index within -1..K (a plain cast of an out-of-range or
// NaN value would be undefined).
int BinBound(double x, int K) {
  if (!(x >= 0.0)) return x < 0.0 ? -1 : K;
  return x < K ? static_cast<int>(x) : K;
}

// Adds one band's shape (in dB) to w over the bins where it can be non-zero.
void AddBandShape(Shape shape, double* w, int K, int fs, double fc, double r, double g) {
  if (K <= 0 || fs <= 0) return;
  const double lr = std::log(r);
  const double c = std::log(fc / 1000.0) / lr;
  const double binsPerHz = 2.0 * K / fs;
  // The band's lower and upper neighbour frequencies on the bin grid.
  const int s =
      shape == Shape::kFirst ? 0 : BinBound(std::exp((c - 1.0) * lr) * 1000.0 * binsPerHz, K);
  const int e = shape == Shape::kLast
                    ? K - 1
                    : std::min(K - 1, BinBound(std::exp((c + 1.0) * lr) * 1000.0 * binsPerHz, K));
  const double gridDivisor = 2.0 * K * 1000.0;
  for (int i = std::max(s, 0); i <= e; ++i) {
    // Bin i at i*fs/(2K); the product is 64-bit, i*fs exceeds 32 bits at high rates.
    const double u =
        i == 0 ? -50.0 : std::log(static_cast<double>(int64_t{i} * fs) / gridDivisor) / lr;
    const double x = u - c;
    double value = 0.0;
    switch (shape) {
      case Shape::kFirst:
        value = x < 0.0 ? g : (x < 1.0 ? g * RaisedCosine(x) : 0.0);
        break;
      case Shape::kMiddle:
        value = std::fabs(x) < 1.0 ? g * RaisedCosine(x) : 0.0;
        break;
      case Shape::kLast:
        value = x < -1.0 ? 0.0 : (x < 0.0 ? g * RaisedCosine(x) : g);
        break;
    }
    w[i] += value;
  }
}

void WriteBandShape(Shape shape, double* w, int K, int fs, double fc, double r, double g) {
  if (K <= 0) return;
  std::fill(w, w + K, 0.0);
  AddBandShape(shape, w, K, fs, fc, r, g);
}

}  // namespace

void FillThirdOctaveTables(double centreFreqs[kBandCount], int32_t nominalFreqs[kBandCount]) {
  std::copy(kCentreFreqs, kCentreFreqs + kBandCount, centreFreqs);
  std::copy(kNominalFreqs, kNominalFreqs + kBandCount, nominalFreqs);
}

void FirstBandShape(double* w, int K, int fs, double fc, double r, double g) {
  WriteBandShape(Shape::kFirst, w, K, fs, fc, r, g);
}

void MiddleBandShape(double* w, int K, int fs, double fc, double r, double g) {
  WriteBandShape(Shape::kMiddle, w, K, fs, fc, r, g);
}

void LastBandShape(double* w, int K, int fs, double fc, double r, double g) {
  WriteBandShape(Shape::kLast, w, K, fs, fc, r, g);
}

void BuildBandWeights(const double gainsDb[kBandCount], const double centreFreqs[kBandCount], int K,
                      int fs, double* weights) {
  if (K <= 0) return;
  // Without a sample rate the bins have no frequency: the curve is flat.
  if (fs <= 0) {
    std::fill(weights, weights + K, 1.0);
    return;
  }
  // With every gain at 0 dB each shape adds only zeros (its raised cosine is finite wherever its
  // centre's logarithm is), so the curve is exactly flat, without a logarithm a bin.
  const auto zero = [](double gain) { return gain == 0.0; };
  const auto finiteCentre = [](double centre) { return std::isfinite(std::log(centre / 1000.0)); };
  if (std::all_of(gainsDb, gainsDb + kBandCount, zero) &&
      std::all_of(centreFreqs, centreFreqs + kBandCount, finiteCentre)) {
    std::fill(weights, weights + K, 1.0);
    return;
  }
  // The shapes are accumulated straight into weights: a shape is 0 outside the bins it visits,
  // so this equals adding each full shape array in turn.
  FirstBandShape(weights, K, fs, centreFreqs[0], BAND_RATIO, gainsDb[0]);
  for (int band = 1; band < kBandCount - 1; ++band) {
    AddBandShape(Shape::kMiddle, weights, K, fs, centreFreqs[band], BAND_RATIO, gainsDb[band]);
  }
  AddBandShape(Shape::kLast, weights, K, fs, centreFreqs[kBandCount - 1], BAND_RATIO,
               gainsDb[kBandCount - 1]);
  for (int i = 0; i < K; ++i) weights[i] = std::pow(10.0, weights[i] / 20.0);
}
