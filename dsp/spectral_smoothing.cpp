#include "dsp/spectral_smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dsp/prefix_passes.h"
#include "dsp/simd_level.h"

namespace {

struct Sse2Tag {};
typedef PrefixPasses<Sse2Tag> Passes;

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
//
// T is double for one spectrum, or Passes::V2 for two over the same runs side by side in the
// lanes of a vector: each lane takes exactly the operations of one spectrum alone, so each gives
// exactly its own means, at about the cost of one (the serial chain of the sum is as long). Only
// a fresh sum after a deep cancellation, which depends on the values, is made lane by lane.
template <class T>
class RunningMean {
 public:
  static constexpr int kLanes = sizeof(T) / sizeof(double);

  explicit RunningMean(const double* const* src) {
    for (int lane = 0; lane < kLanes; ++lane) src_[lane] = src[lane];
  }

  // Inlined into the loop over bins (also at -O2) so that the sum stays in registers.
  __attribute__((always_inline)) T Mean(int lo, int hi) {
    if (lo > end_ || hi < begin_) {
      Restart(lo, hi);
    } else {
      while (end_ < hi) Add(At(++end_));
      while (begin_ > lo) Add(At(--begin_));
      while (end_ > hi) Add(-At(end_--));
      while (begin_ < lo) Add(-At(begin_++));
      Check(lo, hi);
    }
    return (sumHi_ + sumLo_) / (T{} + (hi - lo + 1));
  }

 private:
  __attribute__((always_inline)) T At(int j) const {
    if constexpr (kLanes == 1) {
      return src_[0][j];
    } else {
      return T{src_[0][j], src_[1][j]};
    }
  }
  __attribute__((always_inline)) void Add(T x) { Passes::AddToPair(sumHi_, sumLo_, x); }

  // Renormalises the pair now and then, and sums the run afresh after a deep cancellation.
  __attribute__((always_inline)) void Check(int lo, int hi) {
    if (++sinceFold_ == kRunFoldInterval) {
      const T sum = sumHi_ + sumLo_;
      sumLo_ -= sum - sumHi_;
      sumHi_ = sum;
      sinceFold_ = 0;
    }
    const T magnitude = Passes::Magnitude(sumHi_ + sumLo_);
    const auto restart = magnitude < kRunRestartRatio * peak_;
    peak_ = Passes::Larger(peak_, magnitude);
    if constexpr (kLanes == 1) {
      if (restart) RestartLane(0, lo, hi);
    } else {
      if ((restart[0] | restart[1]) == 0) return;
      for (int lane = 0; lane < kLanes; ++lane) {
        if (restart[lane] != 0) RestartLane(lane, lo, hi);
      }
    }
  }

  void Restart(int lo, int hi) {
    sumHi_ = sumLo_ = T{};
    for (int j = lo; j <= hi; ++j) Add(At(j));
    peak_ = Passes::Magnitude(sumHi_ + sumLo_);
    begin_ = lo;
    end_ = hi;
  }
  // The run summed afresh in one lane; the other keeps its sums.
  void RestartLane(int lane, int lo, int hi) {
    double sumHi = 0.0, sumLo = 0.0;
    for (int j = lo; j <= hi; ++j) Passes::AddToPair(sumHi, sumLo, src_[lane][j]);
    if constexpr (kLanes == 1) {
      sumHi_ = sumHi;
      sumLo_ = sumLo;
      peak_ = std::fabs(sumHi + sumLo);
    } else {
      sumHi_[lane] = sumHi;
      sumLo_[lane] = sumLo;
      peak_[lane] = std::fabs(sumHi + sumLo);
    }
  }

  const double* src_[kLanes];
  int begin_ = 0, end_ = -1;  // the run now summed (empty at first)
  T sumHi_{}, sumLo_{}, peak_{};
  int sinceFold_ = 0;
};

// dst[l][i] = mean of src[l] over the run bounds(i) = [lo, hi], for i = 0..K-1 and each of the
// spectra of T. The bounds of a block of bins are computed first and the sums follow: the bound
// arithmetic (divisions) then overlaps freely instead of waiting behind the hard-to-predict
// branches of the running sum.
template <class T, class Bounds>
void SmoothRuns(const double* const* src, double* const* dst, int K, Bounds bounds) {
  constexpr int kBlock = 64;
  int lo[kBlock], hi[kBlock];
  RunningMean<T> mean(src);
  for (int start = 0; start < K; start += kBlock) {
    const int count = std::min(kBlock, K - start);
    for (int j = 0; j < count; ++j) bounds(start + j, lo[j], hi[j]);
    for (int j = 0; j < count; ++j) {
      const T means = mean.Mean(lo[j], hi[j]);
      if constexpr (RunningMean<T>::kLanes == 1) {
        dst[0][start + j] = means;
      } else {
        dst[0][start + j] = means[0];
        dst[1][start + j] = means[1];
      }
    }
  }
}

template <class Bounds>
void SmoothRuns(const double* src, double* dst, int K, Bounds bounds) {
  SmoothRuns<double>(&src, &dst, K, bounds);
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

// The runs of a 1/n-octave smoothing of K bins, n >= 1.
class OctaveBounds {
 public:
  OctaveBounds(int K, int n)
      : K_(K), W_(std::pow(2.0, 1.0 / (2.0 * n)) - std::pow(2.0, -1.0 / (2.0 * n))) {}
  void operator()(int i, int& lo, int& hi) const {
    const int K = K_;
    int d = static_cast<int>(i * W_);  // floor: i * W >= 0
    if (i + d > K) d = K - i;          // keeps the run nearly centred at the top
    lo = std::max(0, i - d);
    hi = std::min(K - 1, i + d);
  }

 private:
  int K_;
  double W_;
};

}  // namespace

void FractionalOctaveSmooth(const double* src, double* dst, int K, int n) {
  if (n < 1) {  // not a fraction of an octave: nothing to smooth
    Copy(src, dst, K);
    return;
  }
  SmoothRuns(src, dst, K, OctaveBounds(K, n));
}

void FractionalOctaveSmoothTwo(const double* src0, const double* src1, double* dst0, double* dst1,
                               int K, int n) {
  if (n < 1) {
    Copy(src0, dst0, K);
    Copy(src1, dst1, K);
    return;
  }
  const double* src[] = {src0, src1};
  double* dst[] = {dst0, dst1};
  SmoothRuns<Passes::V2>(src, dst, K, OctaveBounds(K, n));
}

void BarkSmooth(const double* src, double* dst, int K, int L, int fs) {
  if (fs <= 0 || L <= 0) {  // bins without a frequency: nothing to smooth
    Copy(src, dst, K);
    return;
  }
  SmoothRuns(src, dst, K, BarkBounds(K, L, fs));
}

void SmoothingRuns::Reserve(int K) {
  if (K <= reserved_) return;
  Release();
  const size_t bins = static_cast<size_t>(std::max(K, 0));
  for (std::vector<int32_t>* table : {&lo_, &hi_, &starts_, &ends_}) table->resize(bins);
  reciprocals_.resize(bins);
  reciprocalPairs_.resize(2 * bins);
  prefix_.resize(6 * (bins + 1));
  spare_.resize(bins);
  reserved_ = K;
}

void SmoothingRuns::Release() {
  // swap() frees the storage (clear() would keep it).
  for (std::vector<int32_t>* table : {&lo_, &hi_, &starts_, &ends_})
    std::vector<int32_t>().swap(*table);
  std::vector<double>().swap(reciprocals_);
  std::vector<double>().swap(reciprocalPairs_);
  std::vector<double>().swap(prefix_);
  std::vector<double>().swap(spare_);
  reserved_ = K_ = L_ = fs_ = 0;
  selector_ = kSmoothingNone;
  prepared_ = false;
}

bool SmoothingRuns::Prepare(int K, int L, int fs, int selector) {
  const bool bark = selector == kSmoothingBark;
  if (prepared_ && K == K_ && selector == selector_ && (!bark || (L == L_ && fs == fs_)))
    return true;
  prepared_ = false;
  const bool smooths = bark ? fs > 0 && L > 0 : selector >= 1;
  if (!smooths || K <= 0 || K > reserved_) return false;
  if (bark) {
    LayOut(K, BarkBounds(K, L, fs));
  } else {
    LayOut(K, OctaveBounds(K, selector));
  }
  K_ = K;
  L_ = L;
  fs_ = fs;
  selector_ = selector;
  prepared_ = true;
  return true;
}

template <class Bounds>
void SmoothingRuns::LayOut(int K, const Bounds& bounds) {
  for (int i = 0; i < K; ++i) {
    bounds(i, lo_[i], hi_[i]);
    starts_[i] = 6 * lo_[i];
    ends_[i] = 6 * (hi_[i] + 1);
    reciprocals_[i] = reciprocalPairs_[2 * i] = reciprocalPairs_[2 * i + 1] =
        1.0 / (hi_[i] - lo_[i] + 1);
  }
}

SmoothingRunTable SmoothingRuns::Table() const {
  return SmoothingRunTable{lo_.data(), starts_.data(), ends_.data(), reciprocalPairs_.data(), K_};
}

// The means of one spectrum from bin `from` on, from its prefix sums from bin 0 (complete up to
// prefix K) in one lane of SmoothTwo's: prefix k at 6k, its high part, low part and peak 2
// apart. A run whose sum has cancelled deeply starts the prefix sums afresh at its first bin;
// the runs after it (whose first bins are not lower) take theirs from the new ones, computed as
// far as they reach.
void SmoothingRuns::LaneMeans(const double* src, double* prefix, double* dst, int from) const {
  int base = 0, end = K_;  // the prefix sums start at bin base and are known up to prefix end
  Passes::Prefix<double> sum;
  auto extend = [&](int next) {
    for (; end < next; ++end) {
      double* p = prefix + 6 * (end + 1);
      sum.Add(src[end], p, 2);
      if ((end + 1 - base) % kRunFoldInterval == 0) sum.Fold(p, 2);
    }
  };
  for (int i = from; i < K_; ++i) {
    const int lo = lo_[i], next = hi_[i] + 1;
    const double* p1 = prefix + 6 * next;
    double* p0 = prefix + 6 * lo;
    extend(next);
    double runSum = Passes::RunSum<double>(p1, p0, 2);
    if (lo != base && (lo < base || std::fabs(runSum) < kRunRestartRatio * p1[4])) {
      base = end = lo;
      sum = Passes::Prefix<double>();
      p0[0] = p0[2] = p0[4] = 0.0;
      extend(next);
      runSum = Passes::RunSum<double>(p1, p0, 2);
    }
    dst[i] = runSum * reciprocals_[i];
  }
}

void SmoothingRuns::Smooth(const double* src, double* dst) {
  // As one of two spectra side by side (the other lane's means are dropped): its values are
  // those of each lane of SmoothTwo, at about the cost of one.
  SmoothTwo(src, src, dst, spare_.data());
}

void SmoothingRuns::SmoothTwo(const double* src0, const double* src1, double* dst0, double* dst1) {
  if (!prepared_) return;
  // Both lanes' means are taken together until either calls for fresh prefix sums; then each
  // goes on alone.
  double* prefix = prefix_.data();
  const SmoothingRunTable table = Table();
  int stop;
  if (kAvx2) {
    const bool nonNegative = prefix_passes_avx2::PrefixTwo(src0, src1, K_, prefix);
    const int from = Passes::FirstMeansTwo(table, prefix, dst0, dst1);
    stop = prefix_passes_avx2::MeansTwo(table, prefix, from, nonNegative, dst0, dst1);
  } else {
    const bool nonNegative = Passes::PrefixTwo(src0, src1, K_, prefix);
    const int from = Passes::FirstMeansTwo(table, prefix, dst0, dst1);
    stop = nonNegative ? Passes::MeansTwo<true>(table, prefix, from, dst0, dst1)
                       : Passes::MeansTwo<false>(table, prefix, from, dst0, dst1);
  }
  if (stop < K_) {
    LaneMeans(src0, prefix, dst0, stop);
    LaneMeans(src1, prefix + 1, dst1, stop);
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
                    SmoothingRuns& runs) {
  if (runs.Prepare(K, L, fs, selector)) {
    runs.Smooth(src, dst);
  } else {
    SmoothSpectrum(src, dst, K, L, fs, selector);
  }
}

void SmoothSpectrumTwo(const double* src0, const double* src1, double* dst0, double* dst1, int K,
                       int L, int fs, int selector, SmoothingRuns& runs) {
  if (runs.Prepare(K, L, fs, selector)) {
    runs.SmoothTwo(src0, src1, dst0, dst1);
  } else if (selector != kSmoothingBark && selector >= 1) {
    FractionalOctaveSmoothTwo(src0, src1, dst0, dst1, K, selector);
  } else {
    SmoothSpectrum(src0, dst0, K, L, fs, selector);
    SmoothSpectrum(src1, dst1, K, L, fs, selector);
  }
}
