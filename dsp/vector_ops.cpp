#include "dsp/vector_ops.h"

void MultiplyPack(const double* a, const double* b, const double* c, double* dst, int L) {
  if (L < 2) return;
  const double first = (a[0] * b[0]) * c[0];
  const double last = (a[L - 1] * b[L - 1]) * c[L - 1];
  for (int i = 1; i + 1 < L; i += 2) {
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
