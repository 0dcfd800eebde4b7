#include "dsp/simd_level.h"

#include <cpuid.h>

#include <cstdlib>
#include <cstring>

namespace {

// AVX2 needs the instructions (cpuid leaf 7, EBX bit 5), AVX itself (leaf 1, ECX bit 28) and an
// operating system that saves the YMM registers on a context switch: OSXSAVE (leaf 1, ECX bit 27)
// and XCR0 with the SSE and AVX state bits (1 and 2) set.
// The highest leaf is asked once: a virtual machine's hypervisor answers every cpuid itself,
// at some 10 us each.
SimdLevel Detect() {
  const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
  unsigned eax, ebx, ecx, edx;
  if (maxLeaf < 1) return SimdLevel::kSse2;
  __cpuid(1, eax, ebx, ecx, edx);
  const bool osxsave = (ecx >> 27) & 1, avx = (ecx >> 28) & 1;
  if (!osxsave || !avx) return SimdLevel::kSse2;
  unsigned xcr0, xcr0High;
  __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  if ((xcr0 & 6) != 6) return SimdLevel::kSse2;
  if (maxLeaf < 7) return SimdLevel::kSse2;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return (ebx >> 5) & 1 ? SimdLevel::kAvx2 : SimdLevel::kSse2;
}

SimdLevel Choose() {
  const char* forced = std::getenv("VOXCLEAN_SIMD");
  if (forced != nullptr && std::strcmp(forced, "sse2") == 0) return SimdLevel::kSse2;
  return SupportedSimdLevel();
}

// Decided while the library loads, so that no audio callback ever reads the environment.
[[maybe_unused]] const SimdLevel kDecidedAtLoad = ActiveSimdLevel();

}  // namespace

SimdLevel SupportedSimdLevel() {
  static const SimdLevel supported = Detect();
  return supported;
}

SimdLevel ActiveSimdLevel() {
  static const SimdLevel active = Choose();
  return active;
}

const char* SimdLevelName(SimdLevel level) {
  return level == SimdLevel::kAvx2 ? "avx2" : "sse2";
}
