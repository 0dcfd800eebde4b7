// Lane-by-lane basics of the kernel bodies (dsp/bin_kernels_body.h, dsp/vector_ops_body.h) for a
// vector type Ops::V of doubles and its comparison type Ops::I, each with the values of its
// scalar form. Instantiated per Ops type, which each file keeps to itself, so that no AVX2 copy
// of them can be linked into the SSE2 code.
#pragma once

#include <cstdint>
#include <cstring>

template <class Ops>
struct VectorLanes {
  typedef typename Ops::V V;
  typedef typename Ops::I I;
  static constexpr int W = sizeof(V) / sizeof(double);

  static V Load(const double* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static void Store(double* p, V v) { std::memcpy(p, &v, sizeof v); }
  static V Splat(double x) { return V{} + x; }
  // std::min(a, b) and std::max(a, b), lane by lane and for one value.
  static V Min(V a, V b) { return b < a ? b : a; }
  static V Max(V a, V b) { return a < b ? b : a; }
  static double Min(double a, double b) { return b < a ? b : a; }
  static double Max(double a, double b) { return a < b ? b : a; }
  // |x| with the sign bit cleared, as std::fabs.
  static V Abs(V x) { return (V)((I)x & (I{} + INT64_MAX)); }
  // All lanes set where x is infinite or NaN (x * 0 is NaN there, +-0 for a finite x).
  static I NotFinite(V x) {
    const V scaled = x * 0.0;
    return scaled != scaled;
  }
};
