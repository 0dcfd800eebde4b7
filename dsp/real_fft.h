// Real FFT of length L = 2^order (32 to 32768) in the Pack layout:
//   [R0, R1, I1, R2, I2, ..., R(L/2-1), I(L/2-1), R(L/2)]
// Forward X(k) = sum x(n) e^(-j 2 pi k n / L), unscaled; Inverse scales by 1/L, so
// Inverse(Forward(x)) = x. Both work in place on L doubles.
//
// Init allocates the twiddles and the work area once; Forward and Inverse allocate nothing, take
// no lock and are real-time safe. data needs no particular alignment. One object must not be
// used by two threads at once (it owns its work area); separate objects are independent.
#pragma once

#include <vector>

#include "dsp/fft_plan.h"
#include "dsp/simd_level.h"

class UnitCircle;

class RealFft {
 public:
  RealFft() = default;
  // The plan points into the object's own storage: moving keeps it valid, copying would not.
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;
  RealFft(RealFft&&) = default;
  RealFft& operator=(RealFft&&) = default;
  // Prepares length 2^order. Returns false (and holds nothing) for an order outside 5..15.
  // May throw std::bad_alloc. The transforms use the instruction set of ActiveSimdLevel(), or the
  // one given (tests compare the two); both give the same bits.
  bool Init(int order);
  bool Init(int order, SimdLevel simd);
  // The same with the cosines and sines taken from circle, whose steps N = L / 2 or more; other
  // tables of the same length (ZeroPhaseInverse) share them.
  bool Init(int order, SimdLevel simd, UnitCircle& circle);
  // Frees everything; the object is empty again. Releasing twice is harmless.
  void Release();
  bool Empty() const { return length_ == 0; }
  int Length() const { return length_; }

  // All three do nothing on an empty object.
  void Forward(double* data);
  // Forward of samples that are zero in the middle half, L/4 .. 3L/4 - 1, which is not read (it
  // need hold nothing on entry), as a zero-phase filter's taps are: the same bits as Forward.
  void ForwardOfEnds(double* data);
  void Inverse(double* data);

 private:
  int length_ = 0;
  bool avx2_ = false;
  FftPlan plan_;                  // points into the two vectors below
  std::vector<double> twiddles_;  // stage twiddles, then the real-transform step's cos and sin
  std::vector<double> work_;      // two buffers of N complex values in split arrays
};
