// The passes of the scheduled Bark smoothing (BarkRuns::Smooth and SmoothTwo,
// dsp/spectral_smoothing.cpp), compiled once per instruction set: BarkPasses<Tag> with a tag of
// each file's own (spectral_smoothing.cpp for SSE2, bark_passes_avx2.cpp for AVX2, whose two-lane
// vectors are the same operations in three-operand form). The code here calls no function shared
// between the two files, so that no AVX2 copy of one can be linked into the SSE2 code.
#pragma once

#include <cstdint>
#include <cstring>

#include "dsp/spectral_smoothing.h"

// The running mean's constants: a sum below kBarkRestartRatio of the largest so far is summed
// afresh; the pair is folded every kBarkFoldInterval checks.
constexpr double kBarkRestartRatio = 1.0 / 4294967296.0;  // 2^-32
constexpr int kBarkFoldInterval = 64;

template <class Tag>
struct BarkPasses {
  typedef double V2 __attribute__((vector_size(16)));
  typedef long long I2 __attribute__((vector_size(16)));

  // x into the pair sumHi + sumLo by TwoSum: t + e == sumHi + x exactly (lane by lane for
  // vectors).
  template <class T>
  __attribute__((always_inline)) static void AddToPair(T& sumHi, T& sumLo, T x) {
    const T t = sumHi + x;
    const T v = t - sumHi;
    const T e = (sumHi - (t - v)) + (x - v);
    sumHi = t;
    sumLo += e;
  }

  static double LoadLanes(const double* p, double) { return *p; }
  static V2 LoadLanes(const double* p, V2) {
    V2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static void StoreLanes(double* p, double x) { *p = x; }
  static void StoreLanes(double* p, V2 x) { std::memcpy(p, &x, sizeof x); }

  // The first pass for T = double (one spectrum) or V2 (two in the lanes): every addition,
  // fresh sum and fold of the schedule in order, the pair after each kept in pairHi and pairLo
  // (lanes side by side).
  template <class T>
  static void Additions(const BarkSchedule& s, const double* values, double* pairHi,
                        double* pairLo) {
    constexpr int W = sizeof(T) / sizeof(double);
    const int32_t* index = s.opIndex;
    const T zero = T{};
    T sumHi = zero, sumLo = zero;
    auto add = [&](int j) {
      AddToPair(sumHi, sumLo, LoadLanes(values + W * index[j], zero));
      StoreLanes(pairHi + W * j, sumHi);
      StoreLanes(pairLo + W * j, sumLo);
    };
    int j = 0;
    for (const BarkStep* step = s.steps;; ++step) {
      for (; j + 2 <= step->at; j += 2) {
        add(j);
        add(j + 1);
      }
      if (j < step->at) add(j++);
      if (step->kind == BarkStep::kEnd) break;
      if (step->kind == BarkStep::kRestart) {
        sumHi = sumLo = zero;
      } else {
        const T sum = sumHi + sumLo;
        sumLo -= sum - sumHi;
        sumHi = sum;
        StoreLanes(pairHi + W * j, sumHi);
        StoreLanes(pairLo + W * j, sumLo);
        ++j;
      }
    }
  }

  // The second pass of both lanes at once: each bin's check lane by lane and one division for
  // the two means. Returns K, or the first bin at which a lane calls for a fresh sum (a deep
  // cancellation, rare): the bins before it are written and peak holds each lane's largest sum
  // so far.
  static int MeansTwo(const BarkSchedule& s, const double* pairHi, const double* pairLo,
                      double* dst0, double* dst1, double* peak) {
    const V2 ratio = V2{} + kBarkRestartRatio;
    const I2 magnitudeBits = I2{} + INT64_MAX;
    auto load = [](const double* p) { return LoadLanes(p, V2{}); };
    for (int r = 0; r + 1 < s.restartCount; ++r) {
      int i = s.restartBins[r];
      const int first = 2 * (s.binEnd[i] - 1);
      const V2 fresh = load(pairHi + first) + load(pairLo + first);
      V2 largest = (V2)((I2)fresh & magnitudeBits);
      V2 mean = fresh / (V2{} + s.counts[i]);
      dst0[i] = mean[0];
      dst1[i] = mean[1];
      for (++i; i < s.restartBins[r + 1]; ++i) {
        const int last = 2 * (s.binEnd[i] - 1);
        const V2 sum = load(pairHi + last) + load(pairLo + last);
        const V2 magnitude = (V2)((I2)sum & magnitudeBits);
        const I2 restart = magnitude < ratio * largest;
        if ((restart[0] | restart[1]) != 0) {
          peak[0] = largest[0];
          peak[1] = largest[1];
          return i;
        }
        largest = largest < magnitude ? magnitude : largest;
        mean = sum / (V2{} + s.counts[i]);
        dst0[i] = mean[0];
        dst1[i] = mean[1];
      }
    }
    return s.restartBins[s.restartCount - 1];
  }
};

// The AVX2 entries (bark_passes_avx2.cpp) for two spectra, called where AVX2 is active.
namespace bark_passes_avx2 {
void AdditionsTwo(const BarkSchedule& s, const double* values, double* pairHi, double* pairLo);
int MeansTwo(const BarkSchedule& s, const double* pairHi, const double* pairLo, double* dst0,
             double* dst1, double* peak);
}  // namespace bark_passes_avx2
