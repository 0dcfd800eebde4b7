#include "dsp/spectral_smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The mean of a run src[lo..hi] that moves along the bins, kept as a running sum: every bin enters
// and leaves the sum once, so a whole smoothing costs about 2K additions instead of K times the
// mean run length.
//
// Precision: the sum is carried as an unevaluated pair sumHi + sumLo. Each addition or removal
// goes through TwoSum, whose rounding error is exact and is collected in sumLo, so the pair is the
// exact run sum except for the rounding of sumLo itself (about 2^-106 of the largest sum carried).
// A removal can still leave a sum far below that largest sum (a loud bin leaving a quiet run);
// when the sum falls below 2^-32 of the largest since the last fresh start, the run is summed
// afresh (also through TwoSum). So every mean is the true mean to double precision, as a direct sum
// from the lowest index would give it (runs of zeros give exactly 0).
class RunningMean {
 public:
  explicit RunningMean(const double* src) : src_(src) {}

  double Mean(int lo, int hi) {
    if (lo > end_ || hi < begin_) {
      Restart(lo, hi);
    } else {
      while (end_ < hi) Add(src_[++end_]);
      while (begin_ > lo) Add(src_[--begin_]);
      while (end_ > hi) Add(-src_[end_--]);
      while (begin_ < lo) Add(-src_[begin_++]);
      // Fold the collected errors back in so that sumLo stays below one unit of sumHi.
      const double sum = sumHi_ + sumLo_;
      sumLo_ -= sum - sumHi_;
      sumHi_ = sum;
      const double magnitude = std::fabs(sum);
      if (magnitude < kRestartRatio * peak_) {
        Restart(lo, hi);
      } else {
        peak_ = std::max(peak_, magnitude);
      }
    }
    return (sumHi_ + sumLo_) / (hi - lo + 1);
  }

 private:
  static constexpr double kRestartRatio = 1.0 / 4294967296.0;  // 2^-32

  void Add(double x) {
    // TwoSum: t + e == sumHi + x exactly.
    const double t = sumHi_ + x;
    const double v = t - sumHi_;
    const double e = (sumHi_ - (t - v)) + (x - v);
    sumHi_ = t;
    sumLo_ += e;
  }

  void Restart(int lo, int hi) {
    sumHi_ = sumLo_ = 0.0;
    for (int j = lo; j <= hi; ++j) Add(src_[j]);
    peak_ = std::fabs(sumHi_ + sumLo_);
    begin_ = lo;
    end_ = hi;
  }

  const double* src_;
  int begin_ = 0, end_ = -1;  // the run now summed (empty at first)
  double sumHi_ = 0.0, sumLo_ = 0.0, peak_ = 0.0;
};

void Copy(const double* src, double* dst, int K) {
  if (K > 0) std::copy(src, src + K, dst);
}

// Bark of a frequency and frequency of a Bark value.
double BarkOf(double f) {
  return 26.81 * f / (1960.0 + f) - 0.53;
}
double FrequencyOfBark(double z) {
  return 1960.0 / (26.81 / (z + 0.53) - 1.0);
}

}  // namespace

void FractionalOctaveSmooth(const double* src, double* dst, int K, int n) {
  if (n < 1) {  // not a fraction of an octave: nothing to smooth
    Copy(src, dst, K);
    return;
  }
  const double W = std::pow(2.0, 1.0 / (2.0 * n)) - std::pow(2.0, -1.0 / (2.0 * n));
  RunningMean mean(src);
  for (int i = 0; i < K; ++i) {
    int d = static_cast<int>(std::floor(i * W));
    if (i + d > K) d = K - i;  // keeps the run nearly centred at the top
    const int lo = std::max(0, i - d);
    const int hi = std::min(K - 1, i + d);
    dst[i] = mean.Mean(lo, hi);
  }
}

void BarkSmooth(const double* src, double* dst, int K, int L, int fs) {
  if (fs <= 0 || L <= 0) {  // bins without a frequency: nothing to smooth
    Copy(src, dst, K);
    return;
  }
  const double binsPerHz = static_cast<double>(L) / fs;
  RunningMean mean(src);
  for (int i = 0; i < K; ++i) {
    // The product i*fs exceeds 32 bits at high rates and long transforms.
    const double f = static_cast<double>(int64_t{i} * fs) / L;
    const double z = f > 0.0 ? BarkOf(f) : 0.0;
    int lo = 0;
    if (!(z - 0.5 < 0.0)) {
      const double edge = std::floor(FrequencyOfBark(z - 0.5) * binsPerHz + 0.5);
      lo = edge < i ? static_cast<int>(edge) : i;
      if (lo < 0) lo = 0;
    }
    int hi = 0;
    if (!(z + 0.5 < 0.0)) {
      // The Bark scale ends below 26.28: above it F() turns negative (or infinite), which means
      // the run reaches past the top bin.
      const double upper = FrequencyOfBark(z + 0.5);
      const double edge = std::floor(upper * binsPerHz + 0.5);
      hi = upper >= 0.0 && edge < K - 1 ? static_cast<int>(edge) : K - 1;
    }
    hi = std::max(std::min(hi, K - 1), i);
    dst[i] = mean.Mean(lo, hi);
  }
}

void SmoothSpectrum(const double* src, double* dst, int K, int L, int fs, int selector) {
  if (selector == kSmoothingBark) {
    BarkSmooth(src, dst, K, L, fs);
  } else if (selector >= 1) {
    FractionalOctaveSmooth(src, dst, K, selector);
  } else {
    Copy(src, dst, K);
  }
}
