#include "dsp/iir_section.h"

void IirSection::SetTaps(const SectionTaps& taps) {
  b0_ = taps.b0 / taps.a0;
  b1_ = taps.b1 / taps.a0;
  b2_ = taps.b2 / taps.a0;
  a1_ = taps.a1 / taps.a0;
  a2_ = taps.a2 / taps.a0;
}

void IirSection::Filter(double* samples, int count) {
  // Locals let the compiler keep the taps and the delay line in registers.
  const double b0 = b0_, b1 = b1_, b2 = b2_, a1 = a1_, a2 = a2_;
  double d0 = d0_, d1 = d1_;
  for (int n = 0; n < count; ++n) {
    const double x = samples[n];
    const double y = b0 * x + d0;
    d0 = d1 + b1 * x - a1 * y;
    d1 = b2 * x - a2 * y;
    samples[n] = y;
  }
  d0_ = d0;
  d1_ = d1;
}
