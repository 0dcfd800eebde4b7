// The inverse real transform of length L = 2^order (32 to 32768) of a zero-phase spectrum, which
// is all the filter design needs: the real bins X(0..N), N = L/2, each optionally times a weight
// (the imaginary parts are zero), give the real, even response
//   h0(n) = (1/L) sum over k of X(k) e^(j 2 pi k n / L),   h0(L - n) = h0(n),
// of which only the lags n = -N/2 .. N/2 are computed: h0(n) goes to out[n] for n < N/2 and to
// out[L - n] for n = 1 .. N/2, where RealFft::Inverse of the same spectrum would put them; the
// rest of out is work space.
//
// h0 is the cosine transform of the N + 1 bins, computed by one real FFT of length N, half the
// full inverse's, between two passes of O(N) (zero_phase_inverse.cpp). Length 32 has no half-length
// FFT and takes the full inverse.
//
// Init allocates everything; Inverse allocates nothing, takes no lock and is real-time safe. One
// object must not be used by two threads at once (it owns its work area).
#pragma once

#include <vector>

#include "dsp/real_fft.h"
#include "dsp/simd_level.h"

class ZeroPhaseInverse {
 public:
  ZeroPhaseInverse() = default;
  // The pointers point into the object's own storage: moving keeps them valid, copying would not.
  ZeroPhaseInverse(const ZeroPhaseInverse&) = delete;
  ZeroPhaseInverse& operator=(const ZeroPhaseInverse&) = delete;
  ZeroPhaseInverse(ZeroPhaseInverse&&) = default;
  ZeroPhaseInverse& operator=(ZeroPhaseInverse&&) = default;
  // Prepares length 2^order. Returns false (and holds nothing) for an order outside 5..15. May
  // throw std::bad_alloc. The FFT uses the instruction set of ActiveSimdLevel(), or the one given;
  // both give the same bits.
  bool Init(int order);
  bool Init(int order, SimdLevel simd);
  // The same with the cosines and sines taken from circle, whose steps N = L / 2 or more.
  bool Init(int order, SimdLevel simd, UnitCircle& circle);
  // Frees everything; the object is empty again. Releasing twice is harmless.
  void Release();
  bool Empty() const { return length_ == 0; }
  int Length() const { return length_; }

  // X holds bins 0..N, weights (if not null) N + 1 weights; out has L doubles. Does nothing on an
  // empty object.
  void Inverse(const double* X, const double* weights, double* out);

 private:
  int length_ = 0;
  bool avx2_ = false;            // the folding pass in AVX2
  RealFft fft_;                  // length N (length L at order 5)
  std::vector<double> storage_;  // the twiddles and the FFT's data, each from a cache line
  double* cosine_ = nullptr;     // cos(pi i / N) / N for i = 1 .. N/2 - 1, and 1 / (2N) at 0
  double* sine_ = nullptr;       // sin(pi i / N) / N likewise
  double* folded_ = nullptr;     // N + 1: the folded bins, then their transform
};
