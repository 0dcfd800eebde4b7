// The folding pass of dsp/zero_phase_inverse.cpp for any vector width: ZeroPhaseFor<Ops> with
// Ops::V a GCC vector of W = 2 or 4 doubles and Ops::Reverse the reversal of its lanes. Compiled
// once per instruction set (zero_phase_inverse.cpp for SSE2, zero_phase_inverse_avx2.cpp for
// AVX2). Both widths compute every value with the same operations, the sum of F(1) included: it
// keeps four partial sums, over the bins i = 0, 1, 2, 3 modulo 4, whatever the width. The code
// here calls no function shared between the two files, so that no AVX2 copy of one can be linked
// into the SSE2 code.
#pragma once

#include <cstring>

#include "dsp/vector_lanes.h"

template <class Ops>
struct ZeroPhaseFor : VectorLanes<Ops> {
  typedef VectorLanes<Ops> Lanes;
  typedef typename Lanes::V V;
  using Lanes::Load;
  using Lanes::Splat;
  using Lanes::Store;
  static constexpr int W = Lanes::W;

  // The folded bins y(i) = (s(i) / 2 - sin(pi i / N) d(i)) / (L / 2), i = 0 .. N-1, of the bins
  // X(0..N) (each times its weight if weights is not null), with cosine and sine the twiddles
  // times 2 / L (cosine(0) half that: d(0) counts once in F(1)); returns F(1) / L. Writes y(N)
  // too, which is work space.
  static double Fold(const double* X, const double* weights, const double* cosine,
                     const double* sine, int N, double* y) {
    const int half = N / 2;
    const double scale = 0.5 / N;  // 1/L
    // Bins i .. i+3 and their mirrors N-i-3 .. N-i, W at a time; N/2 is its own mirror.
    const V vScale = Splat(scale);
    V sums[4 / W] = {};
    for (int i = 0; i < half; i += 4) {
      for (int part = 0; part < 4 / W; ++part) {
        const int j = i + part * W, mirror = N - j - (W - 1);
        V a = Load(X + j), b = Load(X + mirror);
        if (weights != nullptr) {
          a *= Load(weights + j);
          b *= Load(weights + mirror);
        }
        b = Ops::Reverse(b);
        const V s = (a + b) * vScale, d = a - b, odd = Load(sine + j) * d;
        Store(y + j, s - odd);
        Store(y + mirror, Ops::Reverse(s + odd));
        sums[part] += Load(cosine + j) * d;
      }
    }
    y[half] = 2.0 * (weights == nullptr ? X[half] : X[half] * weights[half]) * scale;
    double lanes[4];
    std::memcpy(lanes, sums, sizeof lanes);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
  }
};
