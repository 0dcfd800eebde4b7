// The two-spectrum passes of the prepared smoothings in AVX2's three-operand form (the
// same operations lane by lane as SSE2). This file alone is compiled with -mavx2 (and never with
// FMA); it is called only where the processor and the operating system support AVX2
// (simd_level.h). It uses only prefix_passes.h, whose code is instantiated here for this file
// alone.
#include <immintrin.h>

#include <cstring>

#include "dsp/prefix_passes.h"

namespace {

struct Avx2Tag {};
typedef PrefixPasses<Avx2Tag> Passes;
typedef Passes::V2 V2;
typedef double V4 __attribute__((vector_size(32)));
typedef long long I4 __attribute__((vector_size(32)));

V4 Load4(const double* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

namespace prefix_passes_avx2 {

bool PrefixTwo(const double* src0, const double* src1, int K, double* prefix) {
  return Passes::PrefixTwo(src0, src1, K, prefix);
}

namespace {

// Passes::MeansTwo two bins at a time in four lanes (bin i, both spectra; bin i + 1, both).
template <bool kNonNegative>
int MeansTwoOf(const SmoothingRunTable& t, const double* prefix, int from, double* dst0,
               double* dst1) {
  const V4 ratio = V4{} + kRunRestartRatio;
  const I4 magnitudeBits = I4{} + INT64_MAX;
  const int32_t *start = t.start, *end = t.end;
  const double* reciprocalPairs = t.reciprocalPairs;
  const int K = t.K;
  int i = from;
  for (; i + 2 <= K; i += 2) {
    // Each prefix sum holds its high parts, low parts and peaks in pairs.
    const double* a1 = prefix + end[i];
    const double* b1 = prefix + end[i + 1];
    const V4 A1 = Load4(a1), B1 = Load4(b1);
    const V4 A0 = Load4(prefix + start[i]), B0 = Load4(prefix + start[i + 1]);
    const V4 sum = Passes::RunSumOf<kNonNegative>(
        __builtin_shufflevector(A1, B1, 0, 1, 4, 5), __builtin_shufflevector(A1, B1, 2, 3, 6, 7),
        __builtin_shufflevector(A0, B0, 0, 1, 4, 5), __builtin_shufflevector(A0, B0, 2, 3, 6, 7));
    const V4 peak = __builtin_shufflevector(Passes::LoadLanes(a1 + 4, V2{}),
                                            Passes::LoadLanes(b1 + 4, V2{}), 0, 1, 2, 3);
    const I4 restart = (V4)((I4)sum & magnitudeBits) < ratio * peak;
    if (_mm256_movemask_pd((__m256d)restart) != 0) return i;
    const V4 mean = sum * Load4(reciprocalPairs + 2 * i);
    Passes::StoreLanes(dst0 + i, V2{mean[0], mean[2]});
    Passes::StoreLanes(dst1 + i, V2{mean[1], mean[3]});
  }
  return Passes::MeansTwo<kNonNegative>(t, prefix, i, dst0, dst1);
}

}  // namespace

int MeansTwo(const SmoothingRunTable& t, const double* prefix, int from, bool nonNegative,
             double* dst0, double* dst1) {
  return nonNegative ? MeansTwoOf<true>(t, prefix, from, dst0, dst1)
                     : MeansTwoOf<false>(t, prefix, from, dst0, dst1);
}

}  // namespace prefix_passes_avx2
