// Smoothing of a per-bin vector over frequency: each bin becomes the plain mean of a run of
// neighbouring bins whose width follows a perceptual scale. src and dst must not overlap.
// The means come from a running sum (about 2K additions for K bins, whatever the run lengths),
// exact to double precision. The smoothing functions allocate nothing and are real-time safe;
// BarkRuns::Prepare allocates.
#pragma once

#include <cstdint>
#include <vector>

// Smoothing selector values (the values of the smoothing list).
constexpr int kSmoothingNone = 0;
constexpr int kSmoothingBark = 100;

// 1/n-octave smoothing of K bins, n >= 1 (n < 1 copies).
void FractionalOctaveSmooth(const double* src, double* dst, int K, int n);

// One-Bark smoothing of K bins of a transform of length L at sample rate fs. Without a sample
// rate (fs <= 0) the bins have no frequency and dst is a copy. Runs that would reach past the
// end of the Bark scale (rates above about 206 kHz) end at the top bin.
void BarkSmooth(const double* src, double* dst, int K, int L, int fs);

// What the first pass of the scheduled Bark smoothing does at a place in the additions.
struct BarkStep {
  enum Kind : int32_t { kRestart, kFold, kEnd };
  int32_t at;  // after this many additions
  Kind kind;   // a fresh sum starts; the pair is folded into the next slot; the last
};

// A prepared schedule as the passes read it (dsp/bark_passes.h).
struct BarkSchedule {
  const int32_t* opIndex;
  const BarkStep* steps;
  const int32_t* binEnd;
  const int32_t* restartBins;  // then K
  int restartCount;            // with K
  const double* counts;
};

// The runs of a one-Bark smoothing, computed once for K bins, a transform length L and a sample
// rate fs, so that smoothing spectrum after spectrum skips the arithmetic of the run edges.
// Smooth gives exactly the values of BarkSmooth(src, dst, K, L, fs).
class BarkRuns {
 public:
  // May throw std::bad_alloc (the object is then empty).
  void Prepare(int K, int L, int fs);
  // Frees the runs; Describe is false until the next Prepare.
  void Release();
  // Whether the runs are those of (K, L, fs).
  bool Describe(int K, int L, int fs) const;
  // K bins of src smoothed into dst. Allocates nothing: real-time safe (its working storage is
  // the object's own).
  void Smooth(const double* src, double* dst);
  // Smooth of two spectra at once, each giving exactly the values of Smooth: the additions of
  // both run side by side in vector lanes. The four arrays are distinct.
  void SmoothTwo(const double* src0, const double* src1, double* dst0, double* dst1);

 private:
  // The running mean's additions over the runs, in order, with its fresh sums and folds.
  void Schedule();
  void ReleaseSchedule();
  bool Scheduled() const;
  BarkSchedule View() const;
  template <int stride>
  void Means(const double* pairHi, const double* pairLo, const double* src, double* dst, int from,
             double peak) const;

  std::vector<int32_t> lo_, hi_;
  // Addition j adds values_[opIndex_[j]]: src[k] at k, -src[k] at K + k (a removal), or is the
  // slot of a folded pair. Bin i's run is summed after the first binEnd_[i] of them and has
  // counts_[i] bins; sinceFold_[i] checks follow the last fold. restartBins_ lists the bins summed
  // afresh, then K. All empty when the runs have no schedule.
  std::vector<int32_t> opIndex_;
  std::vector<BarkStep> steps_;
  std::vector<int32_t> binEnd_, restartBins_, sinceFold_;
  std::vector<double> counts_;
  // Working storage of Smooth and SmoothTwo: the sources and their negations, the pair after
  // each addition.
  std::vector<double> values_, pairHi_, pairLo_;
  int K_ = 0, L_ = 0, fs_ = 0;
  bool prepared_ = false;
};

// Dispatch on a smoothing selector: 100 Bark, n >= 1 1/n-octave, anything else a plain copy.
void SmoothSpectrum(const double* src, double* dst, int K, int L, int fs, int selector);
// The same, smoothing with the prepared Bark runs where they describe (K, L, fs).
void SmoothSpectrum(const double* src, double* dst, int K, int L, int fs, int selector,
                    BarkRuns& barkRuns);
// Two spectra at once, each as by the call above: side by side where the prepared Bark runs
// describe (K, L, fs). The four arrays are distinct.
void SmoothSpectrumTwo(const double* src0, const double* src1, double* dst0, double* dst1, int K,
                       int L, int fs, int selector, BarkRuns& barkRuns);
