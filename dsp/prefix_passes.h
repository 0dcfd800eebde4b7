// The passes of the prepared smoothings, Bark and fractional-octave (SmoothingRuns::Smooth and
// SmoothTwo, dsp/spectral_smoothing.cpp), and the compensated additions that the running sums
// share, compiled once per instruction set: PrefixPasses<Tag> with a tag of
// each file's own (spectral_smoothing.cpp for SSE2, prefix_passes_avx2.cpp for AVX2, whose two-lane
// vectors are the same operations in three-operand form). The code here calls no function shared
// between the two files, so that no AVX2 copy of one can be linked into the SSE2 code.
//
// A run's sum is the difference of two prefix sums. The prefix sums are carried as pairs
// hi + lo (TwoSum, the pair folded every kRunFoldInterval bins), with the largest |hi| so far
// beside them; only their one addition per bin is a serial chain, and the runs' differences and
// divisions are independent of each other.
#pragma once

#include <cstdint>
#include <cstring>

#include "dsp/spectral_smoothing.h"

// A run's sum below kRunRestartRatio of the largest prefix sum so far has cancelled deeply: the
// prefix sums start afresh at the run's first bin. The pair is folded every kRunFoldInterval
// bins.
constexpr double kRunRestartRatio = 1.0 / 4294967296.0;  // 2^-32
constexpr int kRunFoldInterval = 64;

template <class Tag>
struct PrefixPasses {
  typedef double V2 __attribute__((vector_size(16)));
  typedef long long I2 __attribute__((vector_size(16)));

  // b into the pair sumHi + sumLo by TwoSum: t + e == sumHi + b exactly (lane by lane for
  // vectors).
  template <class T>
  __attribute__((always_inline)) static void AddToPair(T& sumHi, T& sumLo, T b) {
    const T t = sumHi + b;
    const T v = t - sumHi;
    const T e = (sumHi - (t - v)) + (b - v);
    sumHi = t;
    sumLo += e;
  }

  // The same where sumHi and b are >= 0 (Fast2Sum of the larger and the smaller, three additions
  // instead of six): its e is the same exact error, so the pair has the same bits.
  template <class T>
  __attribute__((always_inline)) static void AddNonNegativeToPair(T& sumHi, T& sumLo, T b) {
    const T larger = Larger(sumHi, b), smaller = Smaller(sumHi, b);
    const T t = sumHi + b;
    const T e = smaller - (t - larger);
    sumHi = t;
    sumLo += e;
  }

  static double Magnitude(double x) { return __builtin_fabs(x); }
  static V2 Magnitude(V2 x) { return (V2)((I2)x & (I2{} + INT64_MAX)); }
  static double Larger(double a, double b) { return a < b ? b : a; }
  static V2 Larger(V2 a, V2 b) { return a < b ? b : a; }
  static double Smaller(double a, double b) { return a < b ? a : b; }
  static V2 Smaller(V2 a, V2 b) { return a < b ? a : b; }

  static double LoadLanes(const double* p, double) { return *p; }
  static V2 LoadLanes(const double* p, V2) {
    V2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static void StoreLanes(double* p, double x) { *p = x; }
  static void StoreLanes(double* p, V2 x) { std::memcpy(p, &x, sizeof x); }

  // A prefix sum in progress: sumHi + sumLo, and peak the largest |sumHi| since it started.
  // Stored at p: hi, lo and peak at p, p + part and p + 2 part. kNonNegative where every value
  // added is >= 0 (so is sumHi): the same bits with fewer operations.
  template <class T>
  struct Prefix {
    T sumHi{}, sumLo{}, peak{};

    template <bool kNonNegative = false>
    __attribute__((always_inline)) void Add(T x, double* p, int part) {
      if constexpr (kNonNegative) {
        AddNonNegativeToPair(sumHi, sumLo, x);
        peak = Larger(peak, sumHi);
      } else {
        AddToPair(sumHi, sumLo, x);
        peak = Larger(peak, Magnitude(sumHi));
      }
      StoreLanes(p, sumHi);
      StoreLanes(p + part, sumLo);
      StoreLanes(p + 2 * part, peak);
    }
    // After every kRunFoldInterval-th Add: the pair renormalised (the same sum), stored again.
    __attribute__((always_inline)) void Fold(double* p, int part) {
      const T sum = sumHi + sumLo;
      sumLo -= sum - sumHi;
      sumHi = sum;
      StoreLanes(p, sumHi);
      StoreLanes(p + part, sumLo);
    }
  };

  // The sum of the run between prefix sums hi1 + lo1 and hi0 + lo0: the difference of the high
  // parts by TwoSum, then the low parts.
  template <class T>
  __attribute__((always_inline)) static T RunSum(T hi1, T lo1, T hi0, T lo0) {
    const T b = -hi0;
    const T d = hi1 + b;
    const T v = d - hi1;
    const T e = (hi1 - (d - v)) + (b - v);
    return d + (e + (lo1 - lo0));
  }
  // The same where every summed value is >= 0 (Fast2Sum, three operations instead of six): the
  // high parts then never decrease but by a few ulps where a fold renormalises the pair, so
  // |hi1| >= |hi0| or else hi1 - hi0 is exact (Sterbenz); either way d and e are those of TwoSum
  // and the sum has the same bits.
  template <class T>
  __attribute__((always_inline)) static T RunSumOfNonNegative(T hi1, T lo1, T hi0, T lo0) {
    const T d = hi1 - hi0;
    const T e = (hi1 - d) - hi0;
    return d + (e + (lo1 - lo0));
  }
  template <bool kNonNegative, class T>
  __attribute__((always_inline)) static T RunSumOf(T hi1, T lo1, T hi0, T lo0) {
    if constexpr (kNonNegative) {
      return RunSumOfNonNegative(hi1, lo1, hi0, lo0);
    } else {
      return RunSum(hi1, lo1, hi0, lo0);
    }
  }
  template <class T>
  __attribute__((always_inline)) static T RunSum(const double* p1, const double* p0, int part) {
    return RunSum(LoadLanes(p1, T{}), LoadLanes(p1 + part, T{}), LoadLanes(p0, T{}),
                  LoadLanes(p0 + part, T{}));
  }

  // The prefix sums of two spectra from bin 0, side by side: prefix k (the sum of the bins below
  // k) at prefix + 6k, its high parts, low parts and peaks in pairs (spectrum 0, spectrum 1).
  // Returns whether every value of both is >= 0 (no sign bit set), as powers and gains are. They
  // are summed as such first, and again in the general form if a value below 0 turns up.
  static bool PrefixTwo(const double* src0, const double* src1, int K, double* prefix) {
    if (PrefixTwoOf<true>(src0, src1, K, prefix)) return true;
    PrefixTwoOf<false>(src0, src1, K, prefix);
    return false;
  }
  // The same as by AddToPair where !kNonNegative; else as by AddNonNegativeToPair, whose sums
  // are those of AddToPair if the return value is true.
  template <bool kNonNegative>
  static bool PrefixTwoOf(const double* src0, const double* src1, int K, double* prefix) {
    Prefix<V2> sum;
    I2 signs{};
    for (int j = 0; j < 6; ++j) prefix[j] = 0.0;
    for (int start = 0; start < K; start += kRunFoldInterval) {
      const int end = start + kRunFoldInterval;
      if (end > K) {
        for (int k = start; k < K; ++k) {
          const V2 x{src0[k], src1[k]};
          signs |= (I2)x;
          sum.template Add<kNonNegative>(x, prefix + 6 * (k + 1), 2);
        }
        break;
      }
      for (int k = start; k < end; k += 2) {
        const V2 a = LoadLanes(src0 + k, V2{}), b = LoadLanes(src1 + k, V2{});
        signs |= (I2)a | (I2)b;
        sum.template Add<kNonNegative>(__builtin_shufflevector(a, b, 0, 2), prefix + 6 * (k + 1),
                                       2);
        sum.template Add<kNonNegative>(__builtin_shufflevector(a, b, 1, 3), prefix + 6 * (k + 2),
                                       2);
      }
      sum.Fold(prefix + 6 * end, 2);
    }
    return (signs[0] | signs[1]) >= 0;
  }

  // The means of both spectra from the prefix sums of PrefixTwo, bin by bin, from bin `from`
  // (whose run and those after start above bin 0); kNonNegative where PrefixTwo found no value
  // below 0. Returns K, or the first bin at which a run's sum in either lane has cancelled deeply
  // (rare): the bins before it are written.
  template <bool kNonNegative>
  static int MeansTwo(const SmoothingRunTable& t, const double* prefix, int from, double* dst0,
                      double* dst1) {
    const V2 ratio = V2{} + kRunRestartRatio;
    const int32_t *start = t.start, *end = t.end;
    const double* reciprocalPairs = t.reciprocalPairs;
    const int K = t.K;
    for (int i = from; i < K; ++i) {
      const double* p1 = prefix + end[i];
      const double* p0 = prefix + start[i];
      const V2 sum = RunSumOf<kNonNegative>(LoadLanes(p1, V2{}), LoadLanes(p1 + 2, V2{}),
                                            LoadLanes(p0, V2{}), LoadLanes(p0 + 2, V2{}));
      const I2 restart = Magnitude(sum) < ratio * LoadLanes(p1 + 4, V2{});
      if ((restart[0] | restart[1]) != 0) return i;
      const V2 mean = sum * LoadLanes(reciprocalPairs + 2 * i, V2{});
      dst0[i] = mean[0];
      dst1[i] = mean[1];
    }
    return t.K;
  }

  // The runs from bin 0 (the lowest bins), whose sums are their prefix sums and are not
  // checked. Returns the first bin whose run starts higher.
  static int FirstMeansTwo(const SmoothingRunTable& t, const double* prefix, double* dst0,
                           double* dst1) {
    int i = 0;
    for (; i < t.K && t.lo[i] == 0; ++i) {
      const double* p1 = prefix + t.end[i];
      const V2 mean = RunSum<V2>(p1, prefix, 2) * LoadLanes(t.reciprocalPairs + 2 * i, V2{});
      dst0[i] = mean[0];
      dst1[i] = mean[1];
    }
    return i;
  }
};

// The AVX2 entries (prefix_passes_avx2.cpp) for two spectra, called where AVX2 is active.
namespace prefix_passes_avx2 {
bool PrefixTwo(const double* src0, const double* src1, int K, double* prefix);
int MeansTwo(const SmoothingRunTable& t, const double* prefix, int from, bool nonNegative,
             double* dst0, double* dst1);
}  // namespace prefix_passes_avx2
