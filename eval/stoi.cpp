/*
 * Scores a processed signal by how closely its band envelopes follow those of the clean one. Stoi
 * resamples both signals to 10 kHz, makes them equally long and drops the frames in which the
 * clean one is silent. Each signal then becomes 15 envelopes, one value per 128-sample hop, and
 * the score is the mean correlation over all bands and all 30-frame segments. The clean signal
 * alone decides which frames go, so both must pass through the removal together to stay aligned.
 */
#include "eval/stoi.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

#include "eval/resample.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int32_t kRate = 10000;
constexpr size_t kFrame = 256, kHop = 128, kFft = 512, kBins = kFft / 2 + 1;
constexpr int kBands = 15;
constexpr double kLowestCentre = 150.0;
constexpr size_t kSegment = 30;
constexpr double kClipDb = -15.0, kDynamicRangeDb = 40.0;

std::vector<double> Window() {
  // Hann of length kFrame without its zero end points.
  std::vector<double> w(kFrame);
  for (size_t n = 0; n < kFrame; ++n) w[n] = 0.5 - 0.5 * std::cos(2 * kPi * (n + 1) / (kFrame + 1));
  return w;
}

// Transforms in place, forward and without scaling; the length must be a power of two.
void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  // Puts the input in bit-reversed order: j counts up with its carry running from the top bit
  // down, so for n = 8 the indices 1, 2, 3 map to 4, 2, 6. Swapping only when i < j keeps a pair
  // from being swapped back.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2 * kPi / len);
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1;
      for (size_t k = 0; k < len / 2; ++k, w *= step) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// Drops the frames whose clean energy is more than 40 dB below the loudest clean frame, from
// both signals, and puts the rest together again by overlap-add.
void RemoveSilentFrames(std::vector<double>& x, std::vector<double>& y) {
  const std::vector<double> w = Window();
  std::vector<size_t> starts;
  std::vector<double> energies;
  for (size_t s = 0; s + kFrame <= x.size(); s += kHop) {
    double e = 0;
    for (size_t n = 0; n < kFrame; ++n) e += (w[n] * x[s + n]) * (w[n] * x[s + n]);
    starts.push_back(s);
    // The epsilon keeps the logarithm finite for an all-zero frame, which comes out near -313 dB.
    energies.push_back(20 * std::log10(std::sqrt(e) + std::numeric_limits<double>::epsilon()));
  }
  const double loudest = energies.empty() ? 0 : *std::max_element(energies.begin(), energies.end());
  std::vector<double> outX, outY;
  size_t kept = 0;
  for (size_t f = 0; f < starts.size(); ++f) {
    if (energies[f] <= loudest - kDynamicRangeDb) continue;
    // Kept frames close up: if frames 0, 1 and 5 stay, they land at samples 0, 128 and 256.
    const size_t at = kept * kHop;
    outX.resize(at + kFrame, 0.0);
    outY.resize(at + kFrame, 0.0);
    for (size_t n = 0; n < kFrame; ++n) {
      outX[at + n] += w[n] * x[starts[f] + n];
      outY[at + n] += w[n] * y[starts[f] + n];
    }
    ++kept;
  }
  x.swap(outX);
  y.swap(outY);
}

// Third-octave band envelopes: bands[j][m] for frame m.
std::vector<std::vector<double>> BandEnvelopes(const std::vector<double>& x) {
  const std::vector<double> w = Window();
  // Each band spans the bins nearest to its edges: [low, high).
  int low[kBands], high[kBands];
  // A bin is 10000 / 512 = 19.53 Hz wide. The first band runs from 133.6 to 168.4 Hz, or 6.84 to
  // 8.62 bins, which round to 7 and 9, so it sums bins 7 and 8. The upper edge of one band is the
  // lower edge of the next, and the half-open range keeps their shared bin from counting twice.
  auto nearestBin = [](double f) {
    return static_cast<int>(std::min<double>(kBins - 1, std::floor(f * kFft / kRate + 0.5)));
  };
  for (int j = 0; j < kBands; ++j) {
    const double centre = kLowestCentre * std::pow(2.0, j / 3.0);
    low[j] = nearestBin(centre * std::pow(2.0, -1.0 / 6));
    high[j] = nearestBin(centre * std::pow(2.0, 1.0 / 6));
  }
  std::vector<std::vector<double>> bands(kBands);
  std::vector<std::complex<double>> spectrum(kFft);
  for (size_t s = 0; s + kFrame <= x.size(); s += kHop) {
    std::fill(spectrum.begin(), spectrum.end(), 0.0);
    for (size_t n = 0; n < kFrame; ++n) spectrum[n] = w[n] * x[s + n];
    Fft(spectrum);
    for (int j = 0; j < kBands; ++j) {
      double power = 0;
      for (int k = low[j]; k < high[j]; ++k) power += std::norm(spectrum[k]);
      bands[j].push_back(std::sqrt(power));
    }
  }
  return bands;
}

}  // namespace

double Stoi(const std::vector<double>& clean, const std::vector<double>& processed,
            int32_t sampleRate) {
  std::vector<double> x = Resample(clean, sampleRate, kRate);
  std::vector<double> y = Resample(processed, sampleRate, kRate);
  y.resize(x.size(), 0.0);
  RemoveSilentFrames(x, y);
  const std::vector<std::vector<double>> X = BandEnvelopes(x), Y = BandEnvelopes(y);
  const size_t frames = X[0].size();
  // Thirty frames take 256 + 29 * 128 = 3968 samples after the silence is gone; returning here
  // also keeps the final division from having a count of zero.
  if (frames < kSegment) return std::numeric_limits<double>::quiet_NaN();
  const double clip = 1.0 + std::pow(10.0, -kClipDb / 20.0);
  double sum = 0;
  size_t count = 0;
  // m is the end of a segment, exclusive, and moves by one frame: 32 frames give three overlapping
  // segments.
  for (size_t m = kSegment; m <= frames; ++m) {
    for (int j = 0; j < kBands; ++j) {
      const double* xs = &X[j][m - kSegment];
      const double* ys = &Y[j][m - kSegment];
      double xx = 0, yy = 0;
      for (size_t n = 0; n < kSegment; ++n) xx += xs[n] * xs[n], yy += ys[n] * ys[n];
      // Scales the processed segment to the clean one's energy, so a plain change of loudness does
      // not alter the score.
      const double alpha = std::sqrt(xx / (yy + 1e-30));
      double yc[kSegment], meanX = 0, meanY = 0;
      for (size_t n = 0; n < kSegment; ++n) {
        // The limit is 1 + 10^(15/20) = 6.62 times the clean envelope: over a clean value of 1, a
        // scaled 10 becomes 6.62 and a 3 stays. Only excess is cut, never a shortfall.
        yc[n] = std::min(alpha * ys[n], clip * xs[n]);
        meanX += xs[n];
        meanY += yc[n];
      }
      meanX /= kSegment;
      meanY /= kSegment;
      double cross = 0, vx = 0, vy = 0;
      for (size_t n = 0; n < kSegment; ++n) {
        cross += (xs[n] - meanX) * (yc[n] - meanY);
        vx += (xs[n] - meanX) * (xs[n] - meanX);
        vy += (yc[n] - meanY) * (yc[n] - meanY);
      }
      // A constant envelope has no variance; the small term then makes its correlation 0 instead
      // of NaN, and it still counts in the mean.
      sum += cross / (std::sqrt(vx * vy) + 1e-30);
      ++count;
    }
  }
  return sum / count;
}
