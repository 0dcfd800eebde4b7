// The two-spectrum passes of the scheduled Bark smoothing in AVX2's three-operand form (the
// same two-lane operations as SSE2). This file alone is compiled with -mavx2 (and never with
// FMA); it is called only where the processor and the operating system support AVX2
// (simd_level.h). It uses only bark_passes.h, whose code is instantiated here for this file
// alone.
#include "dsp/bark_passes.h"

namespace {

struct Avx2Tag {};
typedef BarkPasses<Avx2Tag> Passes;

}  // namespace

namespace bark_passes_avx2 {

void AdditionsTwo(const BarkSchedule& s, const double* values, double* pairHi, double* pairLo) {
  Passes::Additions<Passes::V2>(s, values, pairHi, pairLo);
}

int MeansTwo(const BarkSchedule& s, const double* pairHi, const double* pairLo, double* dst0,
             double* dst1, double* peak) {
  return Passes::MeansTwo(s, pairHi, pairLo, dst0, dst1, peak);
}

}  // namespace bark_passes_avx2
