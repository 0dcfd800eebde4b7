// Smoothing of a per-bin vector over frequency: each bin becomes the plain mean of a run of
// neighbouring bins whose width follows a perceptual scale. src and dst must not overlap.
// The means come from a running sum (about 2K additions for K bins, whatever the run lengths),
// exact to double precision; SmoothingRuns takes them from prefix sums, within a few ulps (see
// there). The smoothing functions allocate nothing and are real-time safe; SmoothingRuns::Reserve
// allocates.
#pragma once

#include <cstdint>
#include <vector>

// Smoothing selector values (the values of the smoothing list).
constexpr int kSmoothingNone = 0;
constexpr int kSmoothingBark = 100;

// 1/n-octave smoothing of K bins, n >= 1 (n < 1 copies).
void FractionalOctaveSmooth(const double* src, double* dst, int K, int n);
// The same for two spectra at once, each with exactly the values of FractionalOctaveSmooth: the
// running sums of both run side by side in vector lanes. The four arrays are distinct.
void FractionalOctaveSmoothTwo(const double* src0, const double* src1, double* dst0, double* dst1,
                               int K, int n);

// One-Bark smoothing of K bins of a transform of length L at sample rate fs. Without a sample
// rate (fs <= 0) the bins have no frequency and dst is a copy. Runs that would reach past the
// end of the Bark scale (rates above about 206 kHz) end at the top bin.
void BarkSmooth(const double* src, double* dst, int K, int L, int fs);

// The runs of a prepared smoothing as its passes read them (dsp/prefix_passes.h): bin i averages
// the bins lo[i]..hi[i]: their sum times the reciprocal of their count. For two spectra side by
// side (six values per prefix sum) its prefix sums lie at start[i] = 6 lo[i] and
// end[i] = 6 (hi[i] + 1), and reciprocalPairs holds each reciprocal twice.
struct SmoothingRunTable {
  const int32_t* lo;
  const int32_t* start;
  const int32_t* end;
  const double* reciprocalPairs;
  int K;
};

// The runs of a Bark or fractional-octave smoothing, laid out once for K bins, so that smoothing
// spectrum after spectrum skips the arithmetic of the run edges and takes each run's sum from
// prefix sums. Smooth gives BarkSmooth's or FractionalOctaveSmooth's values within 3 ulps of the
// exact means: each run's sum (times the reciprocal of its count) is the difference of two
// compensated prefix sums (one serial addition per bin instead of the running sum's two), whose
// error stays below 2^-84 of the largest prefix sum; a run whose sum falls below 2^-32 of it (a
// quiet run after loud bins) starts the prefix sums afresh at its first bin. Runs of zeros give
// exactly 0.
class SmoothingRuns {
 public:
  // Room for the runs of up to K bins. May throw std::bad_alloc (the object is then empty).
  void Reserve(int K);
  // Frees the room; Prepare is false until the next Reserve.
  void Release();
  // Lays out the runs of the smoothing `selector` (kSmoothingBark, or n >= 1 for 1/n octave) of
  // K bins of a transform of length L at the sample rate fs in the room reserved, unless they are
  // laid out already. Allocates nothing, so a change of smoothing is made in Process (in time of
  // the order of one smoothing). False, with nothing laid out, for any other selector, for Bark
  // without frequencies (fs or L <= 0) and beyond the room reserved.
  bool Prepare(int K, int L, int fs, int selector);
  // K bins of src smoothed into dst by the runs laid out last (Prepare true). Allocates nothing:
  // real-time safe (its working storage is the object's own).
  void Smooth(const double* src, double* dst);
  // Smooth of two spectra at once, each giving exactly the values of Smooth: the prefix sums of
  // both run side by side in vector lanes. The four arrays are distinct.
  void SmoothTwo(const double* src0, const double* src1, double* dst0, double* dst1);

 private:
  template <class Bounds>
  void LayOut(int K, const Bounds& bounds);
  SmoothingRunTable Table() const;
  void LaneMeans(const double* src, double* prefix, double* dst, int from) const;

  std::vector<int32_t> lo_, hi_, starts_, ends_;
  std::vector<double> reciprocals_, reciprocalPairs_;
  // Working storage of Smooth and SmoothTwo: the prefix sums' high parts, low parts and largest
  // magnitudes, K + 1 each for two spectra side by side; the means Smooth drops.
  std::vector<double> prefix_, spare_;
  int reserved_ = 0;  // the bins there is room for
  // The runs laid out: K_ bins of the smoothing selector_ (at L_ and fs_ for Bark).
  int K_ = 0, L_ = 0, fs_ = 0, selector_ = kSmoothingNone;
  bool prepared_ = false;
};

// Dispatch on a smoothing selector: 100 Bark, n >= 1 1/n-octave, anything else a plain copy.
void SmoothSpectrum(const double* src, double* dst, int K, int L, int fs, int selector);
// The same by runs laid out for the smoothing where runs can hold them (SmoothingRuns::Prepare),
// else by the running sums.
void SmoothSpectrum(const double* src, double* dst, int K, int L, int fs, int selector,
                    SmoothingRuns& runs);
// Two spectra at once, each as by the call above, side by side by the runs or by the running
// sums of a fractional-octave smoothing. The four arrays are distinct.
void SmoothSpectrumTwo(const double* src0, const double* src1, double* dst0, double* dst1, int K,
                       int L, int fs, int selector, SmoothingRuns& runs);
