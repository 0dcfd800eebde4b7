// The code of the vector kernels of dsp/vector_ops.h for any vector width: VectorOpsFor<Ops>
// with Ops::V a GCC vector of W doubles, Ops::Low / Ops::High the lanes 0, 2, .. and 1, 3, ..
// of each 128-bit half of two vectors side by side and Ops::Order the move between the order of
// their lanes and that of the values (its own inverse). Compiled once per instruction set
// (vector_ops.cpp for SSE2, vector_ops_avx2.cpp for AVX2); every value is computed with the
// operations of the scalar rule, so both widths give the same values. The code here calls no
// function shared between the two files, so that no AVX2 copy of one can be linked into the SSE2
// code.
#pragma once

#include <cstring>

#include "dsp/vector_lanes.h"

template <class Ops>
struct VectorOpsFor : VectorLanes<Ops> {
  typedef VectorLanes<Ops> Lanes;
  typedef typename Lanes::V V;
  typedef typename Lanes::I I;
  using Lanes::Abs;
  using Lanes::Load;
  using Lanes::Max;
  using Lanes::Store;
  static constexpr int W = Lanes::W;

  static void MultiplyPack(const double* a, const double* b, double* dst, int L) {
    if (L < 2) return;
    const double first = a[0] * b[0];
    const double last = a[L - 1] * b[L - 1];
    // W complex bins at a time, their real parts in one vector and their imaginary parts in
    // another (in the same order, whatever it is), so that each lane computes one bin's product
    // as the scalar tail does. All of a block is read before it is written (dst may be a or b).
    int i = 1;
    for (; i + 2 * W - 1 < L; i += 2 * W) {
      const V a0 = Load(a + i), a1 = Load(a + i + W);
      const V b0 = Load(b + i), b1 = Load(b + i + W);
      const V ar = Ops::Low(a0, a1), ai = Ops::High(a0, a1);
      const V br = Ops::Low(b0, b1), bi = Ops::High(b0, b1);
      const V pr = ar * br - ai * bi, pi = ar * bi + ai * br;
      Store(dst + i, Ops::Low(pr, pi));
      Store(dst + i + W, Ops::High(pr, pi));
    }
    for (; i + 1 < L; i += 2) {
      const double ar = a[i], ai = a[i + 1], br = b[i], bi = b[i + 1];
      dst[i] = ar * br - ai * bi;
      dst[i + 1] = ar * bi + ai * br;
    }
    dst[0] = first;
    dst[L - 1] = last;
  }

  static double WindowAndPeak(const double* x, const double* window, double* y, int count) {
    // The four lanes i % 4 in 4 / W vectors.
    constexpr int kVectors = 4 / W;
    V m[kVectors];
    for (V& lanes : m) lanes = V{};
    for (int i = 0; i < count; i += 4) {
      for (int v = 0; v < kVectors; ++v) {
        const V values = Load(x + i + v * W);
        m[v] = Max(m[v], Abs(values));
        Store(y + i + v * W, values * Load(window + i + v * W));
      }
    }
    double lane[4];
    std::memcpy(lane, m, sizeof lane);
    return Max(Max(lane[0], lane[1]), Max(lane[2], lane[3]));
  }

  static double ScaleWindowAndPeak(const double* x, double scale, double limit,
                                   const double* window, int count, double* y, double* w,
                                   bool& negativeZero) {
    const V vScale = V{} + scale, high = V{} + limit, low = V{} - limit, zero = V{};
    // The four lanes i % 4 in 4 / W vectors, as WindowAndPeak.
    constexpr int kVectors = 4 / W;
    V m[kVectors];
    for (V& lanes : m) lanes = V{};
    I zeroBits{};
    for (int i = 0; i < count; i += 4) {
      for (int v = 0; v < kVectors; ++v) {
        const int j = i + v * W;
        const V in = Load(x + j);
        const V scaled = vScale * in;
        const V limited = scaled < low ? low : high < scaled ? high : scaled;
        const V value = in - in == zero ? limited : zero;
        Store(y + j, value);
        zeroBits |= (value == zero) & (I)value;
        m[v] = Max(m[v], Abs(value));
        Store(w + j, value * Load(window + j));
      }
    }
    bool minus = false;
    for (int l = 0; l < W; ++l) minus = minus || zeroBits[l] < 0;
    negativeZero = minus;
    double lane[4];
    std::memcpy(lane, m, sizeof lane);
    return Max(Max(lane[0], lane[1]), Max(lane[2], lane[3]));
  }

  static void PackPower(const double* spectrum, double* power, int L) {
    if (L < 2) return;
    const int N = L / 2;
    power[0] = spectrum[0] * spectrum[0];
    // Bins k .. k+W-1 from the pairs at spectrum + 2k - 1: the squares' real and imaginary parts
    // taken apart, their sums moved into the order of the bins (Ops::Order).
    int k = 1;
    for (; k + W <= N; k += W) {
      const V v0 = Load(spectrum + 2 * k - 1), v1 = Load(spectrum + 2 * k - 1 + W);
      const V s0 = v0 * v0, s1 = v1 * v1;
      Store(power + k, Ops::Order(Ops::Low(s0, s1) + Ops::High(s0, s1)));
    }
    for (; k < N; ++k) {
      const double re = spectrum[2 * k - 1], im = spectrum[2 * k];
      power[k] = re * re + im * im;
    }
    power[N] = spectrum[L - 1] * spectrum[L - 1];
  }

  static void RealPack(const double* G, const double* weights, int L, double* pack) {
    const int N = L / 2;
    pack[0] = weights == nullptr ? G[0] : G[0] * weights[0];
    // Bins k .. k+W-1 moved into the order of Ops::Low, then set beside zeros.
    const V zero = V{};
    int k = 1;
    for (; k + W <= N; k += W) {
      const V g = Ops::Order(weights == nullptr ? Load(G + k) : Load(G + k) * Load(weights + k));
      Store(pack + 2 * k - 1, Ops::Low(g, zero));
      Store(pack + 2 * k - 1 + W, Ops::High(g, zero));
    }
    for (; k < N; ++k) {
      pack[2 * k - 1] = weights == nullptr ? G[k] : G[k] * weights[k];
      pack[2 * k] = 0.0;
    }
    pack[L - 1] = weights == nullptr ? G[N] : G[N] * weights[N];
  }

  static void OverlapAdd(const double* y, const double* window, double scale, int N, double* tail,
                         double* out) {
    const V vScale = V{} + scale;
    int i = 0;
    for (; i + W <= N; i += W) {
      Store(out + i, vScale * (Load(y + i) * Load(window + i) + Load(tail + i)));
      Store(tail + i, Load(y + N + i) * Load(window + N + i));
    }
    for (; i < N; ++i) {
      out[i] = scale * (y[i] * window[i] + tail[i]);
      tail[i] = y[N + i] * window[N + i];
    }
  }
};

// The AVX2 entries (vector_ops_avx2.cpp), called by vector_ops.cpp where AVX2 is active.
namespace vector_ops_avx2 {
void MultiplyPack(const double* a, const double* b, double* dst, int L);
double WindowAndPeak(const double* x, const double* window, double* y, int count);
void PackPower(const double* spectrum, double* power, int L);
double ScaleWindowAndPeak(const double* x, double scale, double limit, const double* window,
                          int count, double* y, double* w, bool& negativeZero);
void RealPack(const double* G, const double* weights, int L, double* pack);
void OverlapAdd(const double* y, const double* window, double scale, int N, double* tail,
                double* out);
}  // namespace vector_ops_avx2
