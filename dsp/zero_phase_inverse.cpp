// The zero-phase inverse as a cosine transform through a half-length real FFT. With
//   F(k) = X(0) + (-1)^k X(N) + 2 sum_{i=1}^{N-1} X(i) cos(pi i k / N),   h0(k) = F(k) / L,
// and the folded bins s(i) = X(i) + X(N-i), d(i) = X(i) - X(N-i), let
//   y(i) = s(i) / 2 - sin(pi i / N) d(i),   i = 0 .. N-1,
// and Y its real FFT of length N. The even part of y is s / 2 and its odd part the sine term, so
//   F(2m)     = 2 Re Y(m),
//   F(2m + 1) = F(2m - 1) - 2 Im Y(m),   F(1) = d(0) + 2 sum_{i=1}^{N/2-1} d(i) cos(pi i / N).
// Only k <= N/2 is needed: the running sum of the odd outputs has N/4 steps, whose rounding errors
// add up like those of a sum of N/4 terms (the unit test bounds them against the full inverse).
// The scale 1/L rides along exactly in the twiddles, 1/N = 2/L, and in s / L for s / 2.
#include "dsp/zero_phase_inverse.h"

#include <cmath>

#include "dsp/cache_lines.h"
#include "dsp/simd.h"
#include "dsp/unit_circle.h"
#include "dsp/vector_ops.h"
#include "dsp/zero_phase_body.h"

namespace {

using simd::v2d;

struct Sse2Ops {
  typedef simd::v2d V;
  typedef simd::v2i I;
  static V Reverse(V a) { return simd::Swap(a); }
};
typedef ZeroPhaseFor<Sse2Ops> Sse2;

}  // namespace

namespace zero_phase_avx2 {
double Fold(const double* X, const double* weights, const double* cosine, const double* sine, int N,
            double* y);
}  // namespace zero_phase_avx2

bool ZeroPhaseInverse::Init(int order) {
  return Init(order, ActiveSimdLevel());
}

bool ZeroPhaseInverse::Init(int order, SimdLevel simd) {
  if (order < 5 || order > 15) {
    Release();
    return false;
  }
  UnitCircle circle(1 << (order - 1));
  return Init(order, simd, circle);
}

bool ZeroPhaseInverse::Init(int order, SimdLevel simd, UnitCircle& circle) {
  Release();
  if (order < 5 || order > 15) return false;
  const int L = 1 << order, N = L / 2;
  if (order == 5) {  // no real FFT of length 16: the full inverse
    if (!fft_.Init(order, simd, circle)) return false;
    length_ = L;
    return true;
  }
  if (!fft_.Init(order - 1, simd, circle)) return false;
  const int half = N / 2;
  // Each array from a cache line, as the FFT's own.
  storage_.assign(2 * WholeLines(half) + WholeLines(N + 1) + kLineDoubles, 0.0);
  cosine_ = LineAligned(storage_);
  sine_ = cosine_ + WholeLines(half);
  folded_ = sine_ + WholeLines(half);
  for (int i = 0; i < half; ++i) {
    double c, s;
    circle.At(i, N, c, s);
    cosine_[i] = c / N;
    sine_[i] = s / N;
  }
  cosine_[0] = 0.5 / N;  // d(0) counts once in F(1)
  avx2_ = simd == SimdLevel::kAvx2;
  length_ = L;
  return true;
}

void ZeroPhaseInverse::Release() {
  fft_.Release();
  std::vector<double>().swap(storage_);
  cosine_ = sine_ = folded_ = nullptr;
  avx2_ = false;
  length_ = 0;
}

void ZeroPhaseInverse::Inverse(const double* X, const double* weights, double* out) {
  if (length_ == 0) return;
  const int L = length_, N = L / 2, half = N / 2;
  if (folded_ == nullptr) {
    RealPack(X, weights, L, out);
    fft_.Inverse(out);
    return;
  }
  double* y = folded_;
  const double sum = avx2_ ? zero_phase_avx2::Fold(X, weights, cosine_, sine_, N, y)
                           : Sse2::Fold(X, weights, cosine_, sine_, N, y);
  fft_.Forward(y);

  // F(2m) / L = Re Y(m) and F(2m + 1) / L by the running sum, for k = 2m, 2m+1 < N/2, written as
  // the pairs (F(2m), F(2m + 1)) / L to out + 2m and, swapped, to out + L - 2m - 1; then
  // F(N/2) / L. Four steps m .. m+3 at a time, the running sum taking all four in one
  // subtraction (their partial sums wait for nothing).
  const double* Y = y;
  const int quarter = N / 4;
  const auto put = [out, L](int m, double even, double odd) {
    const v2d pair{even, odd};
    simd::Store(out + 2 * m, pair);
    simd::Store(out + L - 2 * m - 1, simd::Swap(pair));
  };
  out[0] = Y[0];
  out[1] = out[L - 1] = sum;
  double odd = sum;
  int m = 1;
  for (; m + 3 < quarter; m += 4) {
    const double* Ym = Y + 2 * m;  // Re Y(m) at Ym[-1], Im Y(m) at Ym[0], ...
    const double ab = Ym[0] + Ym[2], abc = ab + Ym[4], abcd = ab + (Ym[4] + Ym[6]);
    put(m, Ym[-1], odd - Ym[0]);
    put(m + 1, Ym[1], odd - ab);
    put(m + 2, Ym[3], odd - abc);
    put(m + 3, Ym[5], odd - abcd);
    odd -= abcd;
  }
  for (; m < quarter; ++m) {
    odd -= Y[2 * m];
    put(m, Y[2 * m - 1], odd);
  }
  out[L - half] = Y[half - 1];
}
