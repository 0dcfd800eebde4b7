// The Kaiser window's power series for AVX2: I0 of four arguments at once. This file alone is
// compiled with -mavx2 (and never with FMA); it is called only where the processor and the
// operating system support AVX2 (simd_level.h). Each lane takes exactly the terms of BesselI0
// (kaiser_window.cpp) for its own argument and keeps the sum at which BesselI0 stops: lanes
// that stop early run on, unused, until the last one stops. The series' divisions dominate the
// window's set-up, and four of them cost about two here.
#include "dsp/kaiser_window.h"

namespace {

typedef double V4 __attribute__((vector_size(32)));
typedef long long I4 __attribute__((vector_size(32)));

}  // namespace

namespace kaiser_avx2 {

void BesselI0Four(const double* x, double* out) {
  const V4 arguments{x[0], x[1], x[2], x[3]};
  V4 sum = V4{} + 1.0, term = V4{} + 1.0, result{};
  I4 going = I4{} - 1;  // lanes whose series goes on
  int k = 1;
  do {
    const V4 ratio = arguments / (V4{} + 2.0 * k);
    term *= ratio * ratio;
    sum += term;
    const I4 more = term > kBesselTolerance * sum;
    result = (going & ~more) != 0 ? sum : result;
    going &= more;
    ++k;
  } while ((going[0] | going[1] | going[2] | going[3]) != 0);
  for (int lane = 0; lane < 4; ++lane) out[lane] = result[lane];
}

}  // namespace kaiser_avx2
