#include "dsp/iir_section.h"

#include <cmath>
#include <cstdint>

#include "dsp/simd.h"

namespace {

using simd::v2d;
using simd::v2i;

bool IsPlusZero(double tap) {
  return tap == 0.0 && !std::signbit(tap);
}

}  // namespace

// For a block of finite samples without -0 the identity section with a zero delay line,
// y = 1 x + 0, gives back every sample bit for bit (a -0 would come out as +0, and an infinity or
// a NaN would leave NaN in the delay line). Two lanes at a time.
bool IirSection::PassesIdentityUnchanged(const double* x, int count) {
  const v2d zero = {0.0, 0.0};
  v2i negativeZero = {0, 0}, notFinite = {0, 0};
  int n = 0;
  for (; n + 2 <= count; n += 2) {
    const v2d v = simd::Load(x + n);
    negativeZero |= (v == zero) & reinterpret_cast<v2i>(v);
    notFinite |= simd::NotFinite(v);
  }
  const v2i bad = (negativeZero & v2i{INT64_MIN, INT64_MIN}) | notFinite;
  bool result = (bad[0] | bad[1]) == 0;
  for (; n < count; ++n) {
    const double scaled = x[n] * 0.0;
    if (scaled != scaled || (x[n] == 0.0 && std::signbit(x[n]))) result = false;
  }
  return result;
}

bool IirSection::IdentityAtRest() const {
  return b0_ == 1.0 && IsPlusZero(b1_) && IsPlusZero(b2_) && IsPlusZero(a1_) && IsPlusZero(a2_) &&
         d0_ == 0.0 && d1_ == 0.0;
}

void IirSection::SetTaps(const SectionTaps& taps) {
  b0_ = taps.b0 / taps.a0;
  b1_ = taps.b1 / taps.a0;
  b2_ = taps.b2 / taps.a0;
  a1_ = taps.a1 / taps.a0;
  a2_ = taps.a2 / taps.a0;
}

void IirSection::Filter(double* samples, int count) {
  if (count <= 0) return;
  // The identity (the shelving filters at 0 dB) with an empty delay line: the recursion below
  // would give every sample back unchanged and end with a zero delay line, so it is skipped.
  // After a change to the identity from other taps the delay line drains within two samples.
  if (IdentityAtRest() && PassesIdentityUnchanged(samples, count)) {
    d0_ = d1_ = 0.0;
    return;
  }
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
