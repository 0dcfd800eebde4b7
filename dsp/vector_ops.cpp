#include "dsp/vector_ops.h"

#include <algorithm>

#include "dsp/simd.h"

using simd::v2d;

void MultiplyPack(const double* a, const double* b, const double* c, double* dst, int L) {
  if (L < 2) return;
  const double first = (a[0] * b[0]) * c[0];
  const double last = (a[L - 1] * b[L - 1]) * c[L - 1];
  // Two complex bins at a time, their real parts in one vector and their imaginary parts in
  // another, so that each lane computes one bin's products as the scalar tail does. All of a
  // block is read before it is written (dst may be a, b or c).
  int i = 1;
  for (; i + 3 < L; i += 4) {
    const v2d a0 = simd::Load(a + i), a1 = simd::Load(a + i + 2);
    const v2d b0 = simd::Load(b + i), b1 = simd::Load(b + i + 2);
    const v2d c0 = simd::Load(c + i), c1 = simd::Load(c + i + 2);
    const v2d ar = simd::Low(a0, a1), ai = simd::High(a0, a1);
    const v2d br = simd::Low(b0, b1), bi = simd::High(b0, b1);
    const v2d cr = simd::Low(c0, c1), ci = simd::High(c0, c1);
    const v2d pr = ar * br - ai * bi, pi = ar * bi + ai * br;
    const v2d dr = pr * cr - pi * ci, di = pr * ci + pi * cr;
    simd::Store(dst + i, simd::Low(dr, di));
    simd::Store(dst + i + 2, simd::High(dr, di));
  }
  for (; i + 1 < L; i += 2) {
    const double ar = a[i], ai = a[i + 1], br = b[i], bi = b[i + 1], cr = c[i], ci = c[i + 1];
    const double pr = ar * br - ai * bi, pi = ar * bi + ai * br;
    dst[i] = pr * cr - pi * ci;
    dst[i + 1] = pr * ci + pi * cr;
  }
  dst[0] = first;
  dst[L - 1] = last;
}

void PackPower(const double* spectrum, double* power, int L) {
  if (L < 2) return;
  const int N = L / 2;
  power[0] = spectrum[0] * spectrum[0];
  for (int k = 1; k < N; ++k) {
    const double re = spectrum[2 * k - 1], im = spectrum[2 * k];
    power[k] = re * re + im * im;
  }
  power[N] = spectrum[L - 1] * spectrum[L - 1];
}

double WindowAndPeak(const double* x, const double* window, double* y, int count) {
  v2d m01 = simd::Splat(0.0), m23 = m01;
  for (int i = 0; i < count; i += 4) {
    const v2d x01 = simd::Load(x + i), x23 = simd::Load(x + i + 2);
    m01 = simd::Max(m01, simd::Abs(x01));
    m23 = simd::Max(m23, simd::Abs(x23));
    simd::Store(y + i, x01 * simd::Load(window + i));
    simd::Store(y + i + 2, x23 * simd::Load(window + i + 2));
  }
  return std::max(std::max(m01[0], m01[1]), std::max(m23[0], m23[1]));
}
