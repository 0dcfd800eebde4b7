#include "dsp/spectral_smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dsp/bark_passes.h"
#include "dsp/simd.h"
#include "dsp/simd_level.h"

namespace {

struct Sse2Tag {};
typedef BarkPasses<Sse2Tag> Passes;

// Decided while the library loads, like the level itself.
const bool kAvx2 = ActiveSimdLevel() == SimdLevel::kAvx2;

// The mean of a run src[lo..hi] that moves along the bins, kept as a running sum: every bin enters
// and leaves the sum once, so a whole smoothing costs about 2K additions instead of K times the
// mean run length.
//
// Precision: the sum is carried as an unevaluated pair sumHi + sumLo. Each addition or removal
// goes through TwoSum, whose rounding error is exact and is collected in sumLo, so the pair
// differs from the exact run sum only by the roundings of sumLo. Folding sumLo into sumHi every
// 64 runs keeps |sumLo| below about 2^-45 of the largest sum S carried, so each such rounding is
// below 2^-98 S and all of them (2K at most, K <= 16385) below 2^-82 S. When a removal leaves the
// sum below 2^-32 S (a loud bin leaving a quiet run), the run is summed afresh (also through
// TwoSum) and S starts again, so the error stays below 2^-50 of the run sum itself: every mean is
// the true mean to double precision, at least as close as a direct sum from the lowest index, and
// runs of zeros give exactly 0. (Folding after every run would put the whole TwoSum on the loop's
// critical path and triple the time.)
class RunningMean {
 public:
  static constexpr double kRestartRatio = kBarkRestartRatio;
  static constexpr int kFoldInterval = kBarkFoldInterval;

  explicit RunningMean(const double* src) : src_(src) {}

  // The mean of src[lo..hi] summed afresh, as after a deep cancellation in the check of a run
  // that was preceded by sinceFold checks since the last fold.
  double RestartedMean(int lo, int hi, int sinceFold) {
    sinceFold_ = sinceFold;
    Restart(lo, hi);
    return (sumHi_ + sumLo_) / (hi - lo + 1);
  }

  // Inlined into the loop over bins (also at -O2) so that the sum stays in registers.
  __attribute__((always_inline)) double Mean(int lo, int hi) {
    if (lo > end_ || hi < begin_) {
      Restart(lo, hi);
    } else {
      while (end_ < hi) Add(src_[++end_]);
      while (begin_ > lo) Add(src_[--begin_]);
      while (end_ > hi) Add(-src_[end_--]);
      while (begin_ < lo) Add(-src_[begin_++]);
      Check(lo, hi);
    }
    return (sumHi_ + sumLo_) / (hi - lo + 1);
  }

 private:
  // Renormalises the pair now and then, and sums the run afresh after a deep cancellation.
  __attribute__((always_inline)) void Check(int lo, int hi) {
    if (++sinceFold_ == kFoldInterval) {
      const double sum = sumHi_ + sumLo_;
      sumLo_ -= sum - sumHi_;
      sumHi_ = sum;
      sinceFold_ = 0;
    }
    const double magnitude = std::fabs(sumHi_ + sumLo_);
    if (magnitude < kRestartRatio * peak_) {
      Restart(lo, hi);
    } else {
      peak_ = std::max(peak_, magnitude);
    }
  }

  __attribute__((always_inline)) void Add(double x) { Passes::AddToPair(sumHi_, sumLo_, x); }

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
  int sinceFold_ = 0;
};

// dst[i] = mean of src over the run bounds(i) = [lo, hi], for i = 0..K-1. The bounds of a block
// of bins are computed first and the sums follow: the bound arithmetic (divisions) then overlaps
// freely instead of waiting behind the hard-to-predict branches of the running sum.
template <class Bounds>
void SmoothRuns(const double* src, double* dst, int K, Bounds bounds) {
  constexpr int kBlock = 64;
  int lo[kBlock], hi[kBlock];
  RunningMean mean(src);
  for (int start = 0; start < K; start += kBlock) {
    const int count = std::min(kBlock, K - start);
    for (int j = 0; j < count; ++j) bounds(start + j, lo[j], hi[j]);
    for (int j = 0; j < count; ++j) dst[start + j] = mean.Mean(lo[j], hi[j]);
  }
}

void Copy(const double* src, double* dst, int K) {
  if (K > 0) std::copy(src, src + K, dst);
}

// Bark of a frequency and frequency of a Bark value. F(z) = 1960 / (26.81 / (z + 0.53) - 1) is
// computed in its equal form with one division; it is negative beyond the end of the Bark scale
// (z > 26.28).
double BarkOf(double f) {
  return 26.81 * f / (1960.0 + f) - 0.53;
}
double FrequencyOfBark(double z) {
  return 1960.0 * (z + 0.53) / (26.28 - z);
}

// The run [lo, hi] of bin i in a one-Bark smoothing of K bins of a transform of length L at the
// sample rate fs > 0.
class BarkBounds {
 public:
  BarkBounds(int K, int L, int fs)
      : K_(K),
        fs_(fs),
        L_(L),
        binsPerHz_(static_cast<double>(L) / fs),
        powerOfTwo_((L & (L - 1)) == 0),
        inverseL_(1.0 / L) {}

  void operator()(int i, int& lo, int& hi) const {
    const int K = K_;
    // The product i*fs exceeds 32 bits at high rates and long transforms. Dividing by a power
    // of two is multiplying by its reciprocal, exactly.
    const double product = static_cast<double>(int64_t{i} * fs_);
    const double f = powerOfTwo_ ? product * inverseL_ : product / L_;
    const double z = f > 0.0 ? BarkOf(f) : 0.0;
    // Edges rounded half up; the values are positive, so truncation is floor. They are
    // compared in double before the conversion, which could not hold every value.
    lo = 0;
    if (!(z - 0.5 < 0.0)) {
      const double edge = FrequencyOfBark(z - 0.5) * binsPerHz_ + 0.5;
      lo = edge < i ? static_cast<int>(edge) : i;
    }
    hi = 0;
    if (!(z + 0.5 < 0.0)) {
      // The Bark scale ends below 26.28: above it F() turns negative (or infinite), which means
      // the run reaches past the top bin.
      const double upper = FrequencyOfBark(z + 0.5);
      const double edge = upper * binsPerHz_ + 0.5;
      hi = upper >= 0.0 && edge < K - 1 ? static_cast<int>(edge) : K - 1;
    }
    // Below about 2.2 Hz (z + 0.5 < 0) the run is [0, 0], as the rule gives it: the bin takes
    // the value of bin 0.
    hi = std::min(hi, K - 1);
  }

 private:
  int K_, fs_, L_;
  double binsPerHz_;
  bool powerOfTwo_;
  double inverseL_;
};

}  // namespace

void FractionalOctaveSmooth(const double* src, double* dst, int K, int n) {
  if (n < 1) {  // not a fraction of an octave: nothing to smooth
    Copy(src, dst, K);
    return;
  }
  const double W = std::pow(2.0, 1.0 / (2.0 * n)) - std::pow(2.0, -1.0 / (2.0 * n));
  SmoothRuns(src, dst, K, [W, K](int i, int& lo, int& hi) {
    int d = static_cast<int>(i * W);  // floor: i * W >= 0
    if (i + d > K) d = K - i;         // keeps the run nearly centred at the top
    lo = std::max(0, i - d);
    hi = std::min(K - 1, i + d);
  });
}

void BarkSmooth(const double* src, double* dst, int K, int L, int fs) {
  if (fs <= 0 || L <= 0) {  // bins without a frequency: nothing to smooth
    Copy(src, dst, K);
    return;
  }
  SmoothRuns(src, dst, K, BarkBounds(K, L, fs));
}

void BarkRuns::Prepare(int K, int L, int fs) {
  Release();
  if (K > 0 && fs > 0 && L > 0) {
    lo_.resize(K);
    hi_.resize(K);
    const BarkBounds bounds(K, L, fs);
    for (int i = 0; i < K; ++i) bounds(i, lo_[i], hi_[i]);
    Schedule();
  }
  K_ = K;
  L_ = L;
  fs_ = fs;
  prepared_ = true;
}

void BarkRuns::Schedule() {
  // The running mean's moves over the runs, as Mean makes them: a bin whose run does not overlap
  // the one before (bin 0, and single-bin runs at low frequencies) is summed afresh, without a
  // check; every other bin moves the run's ends and is checked, and every kFoldInterval-th check
  // folds the pair.
  const int K = static_cast<int>(lo_.size());
  // An addition of bin k reads values_[k]; a removal reads its negation, at K + k.
  auto add = [this](int k) { opIndex_.push_back(k); };
  auto remove = [this, K](int k) { opIndex_.push_back(K + k); };
  auto step = [this](BarkStep::Kind kind) {
    steps_.push_back(BarkStep{static_cast<int32_t>(opIndex_.size()), kind});
  };
  int begin = 0, end = -1, checks = 0;
  for (int i = 0; i < K; ++i) {
    const int lo = lo_[i], hi = hi_[i];
    if (hi < lo) {  // an empty run (never at Bark widths): the running mean itself
      ReleaseSchedule();
      return;
    }
    if (lo > end || hi < begin) {
      step(BarkStep::kRestart);
      for (int k = lo; k <= hi; ++k) add(k);
      begin = lo;
      end = hi;
      restartBins_.push_back(i);
    } else {
      while (end < hi) add(++end);
      while (begin > lo) add(--begin);
      while (end > hi) remove(end--);
      while (begin < lo) remove(begin++);
      if (++checks % RunningMean::kFoldInterval == 0) {
        step(BarkStep::kFold);
        add(0);  // the slot of the folded pair
      }
    }
    sinceFold_.push_back(checks % RunningMean::kFoldInterval);
    binEnd_.push_back(static_cast<int32_t>(opIndex_.size()));
    counts_.push_back(hi - lo + 1);
  }
  step(BarkStep::kEnd);
  restartBins_.push_back(K);
  // Room for the two lanes of SmoothTwo.
  pairHi_.resize(2 * opIndex_.size());
  pairLo_.resize(2 * opIndex_.size());
  values_.resize(4 * static_cast<size_t>(K));
}

void BarkRuns::ReleaseSchedule() {
  std::vector<int32_t>().swap(opIndex_);
  std::vector<BarkStep>().swap(steps_);
  std::vector<int32_t>().swap(binEnd_);
  std::vector<int32_t>().swap(restartBins_);
  std::vector<int32_t>().swap(sinceFold_);
  std::vector<double>().swap(counts_);
  std::vector<double>().swap(values_);
  std::vector<double>().swap(pairHi_);
  std::vector<double>().swap(pairLo_);
}

void BarkRuns::Release() {
  // swap() frees the storage (clear() would keep it).
  std::vector<int32_t>().swap(lo_);
  std::vector<int32_t>().swap(hi_);
  ReleaseSchedule();
  K_ = L_ = fs_ = 0;
  prepared_ = false;
}

bool BarkRuns::Describe(int K, int L, int fs) const {
  return prepared_ && K == K_ && L == L_ && fs == fs_;
}

// The second pass: each bin's check and mean from the pairs of one lane (every stride-th value),
// from bin `from` on: bin 0, or a bin that is checked, with `peak` the largest sum so far. A
// check that calls for a fresh sum (a deep cancellation, rare) hands the rest of the bins to the
// running mean.
template <int stride>
void BarkRuns::Means(const double* pairHi, const double* pairLo, const double* src, double* dst,
                     int from, double peak) const {
  const int32_t* binEnd = binEnd_.data();
  const double* counts = counts_.data();
  size_t r =
      std::upper_bound(restartBins_.begin(), restartBins_.end(), from) - restartBins_.begin() - 1;
  for (; r + 1 < restartBins_.size(); ++r) {
    // A bin summed afresh sets the largest sum so far; the bins up to the next are checked.
    int i = restartBins_[r];
    if (i < from) {
      i = from;
    } else {
      const size_t first = static_cast<size_t>(binEnd[i] - 1) * stride;
      const double fresh = pairHi[first] + pairLo[first];
      peak = std::fabs(fresh);
      dst[i] = fresh / counts[i];
      ++i;
    }
    for (; i < restartBins_[r + 1]; ++i) {
      const size_t last = static_cast<size_t>(binEnd[i] - 1) * stride;
      const double sum = pairHi[last] + pairLo[last];
      const double magnitude = std::fabs(sum);
      if (magnitude < RunningMean::kRestartRatio * peak) {
        RunningMean mean(src);
        dst[i] = mean.RestartedMean(lo_[i], hi_[i], sinceFold_[i]);
        for (++i; i < K_; ++i) dst[i] = mean.Mean(lo_[i], hi_[i]);
        return;
      }
      peak = std::max(peak, magnitude);
      dst[i] = sum / counts[i];
    }
  }
}

bool BarkRuns::Scheduled() const {
  return !binEnd_.empty();
}

BarkSchedule BarkRuns::View() const {
  return BarkSchedule{opIndex_.data(),
                      steps_.data(),
                      binEnd_.data(),
                      restartBins_.data(),
                      static_cast<int>(restartBins_.size()),
                      counts_.data()};
}

void BarkRuns::Smooth(const double* src, double* dst) {
  if (lo_.empty()) {  // no frequencies (or no bins): BarkSmooth copies
    Copy(src, dst, K_);
    return;
  }
  if (!Scheduled()) {  // the running mean itself
    RunningMean mean(src);
    for (int i = 0; i < K_; ++i) dst[i] = mean.Mean(lo_[i], hi_[i]);
    return;
  }
  // The same additions, fresh sums, folds, checks and means as the running mean over the same
  // runs, so the same values, in two passes without the branches of the run's moves.
  double* values = values_.data();
  for (int k = 0; k < K_; ++k) {
    values[k] = src[k];
    values[K_ + k] = -src[k];
  }
  Passes::Additions<double>(View(), values, pairHi_.data(), pairLo_.data());
  Means<1>(pairHi_.data(), pairLo_.data(), src, dst, 0, 0.0);
}

void BarkRuns::SmoothTwo(const double* src0, const double* src1, double* dst0, double* dst1) {
  if (!Scheduled()) {
    Smooth(src0, dst0);
    Smooth(src1, dst1);
    return;
  }
  // The additions of both in the two lanes of one vector: the schedule is the same for both.
  double* values = values_.data();
  double* negated = values + 2 * K_;
  int k = 0;
  for (; k + 2 <= K_; k += 2) {
    const simd::v2d a = simd::Load(src0 + k), b = simd::Load(src1 + k);
    const simd::v2d low = simd::Low(a, b), high = simd::High(a, b);
    simd::Store(values + 2 * k, low);
    simd::Store(values + 2 * k + 2, high);
    simd::Store(negated + 2 * k, -low);
    simd::Store(negated + 2 * k + 2, -high);
  }
  for (; k < K_; ++k) {
    values[2 * k] = src0[k];
    values[2 * k + 1] = src1[k];
    negated[2 * k] = -src0[k];
    negated[2 * k + 1] = -src1[k];
  }
  // Both lanes are checked and divided together until either calls for a fresh sum; then each
  // goes on alone.
  const BarkSchedule view = View();
  double* pairHi = pairHi_.data();
  double* pairLo = pairLo_.data();
  double peak[2];
  int stop;
  if (kAvx2) {
    bark_passes_avx2::AdditionsTwo(view, values, pairHi, pairLo);
    stop = bark_passes_avx2::MeansTwo(view, pairHi, pairLo, dst0, dst1, peak);
  } else {
    Passes::Additions<Passes::V2>(view, values, pairHi, pairLo);
    stop = Passes::MeansTwo(view, pairHi, pairLo, dst0, dst1, peak);
  }
  if (stop < K_) {
    Means<2>(pairHi, pairLo, src0, dst0, stop, peak[0]);
    Means<2>(pairHi + 1, pairLo + 1, src1, dst1, stop, peak[1]);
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

void SmoothSpectrum(const double* src, double* dst, int K, int L, int fs, int selector,
                    BarkRuns& barkRuns) {
  if (selector == kSmoothingBark && barkRuns.Describe(K, L, fs)) {
    barkRuns.Smooth(src, dst);
  } else {
    SmoothSpectrum(src, dst, K, L, fs, selector);
  }
}

void SmoothSpectrumTwo(const double* src0, const double* src1, double* dst0, double* dst1, int K,
                       int L, int fs, int selector, BarkRuns& barkRuns) {
  if (selector == kSmoothingBark && barkRuns.Describe(K, L, fs)) {
    barkRuns.SmoothTwo(src0, src1, dst0, dst1);
  } else {
    SmoothSpectrum(src0, dst0, K, L, fs, selector);
    SmoothSpectrum(src1, dst1, K, L, fs, selector);
  }
}
