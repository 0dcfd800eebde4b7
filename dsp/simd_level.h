// Which vector instructions the dsp kernels use: SSE2 everywhere (the baseline of every build),
// AVX2 where the processor has it and the operating system saves its registers.
#pragma once

enum class SimdLevel { kSse2, kAvx2 };

// What this processor and operating system support (cpuid and xgetbv), asked once.
SimdLevel SupportedSimdLevel();

// The level the kernels use: the supported one, unless the environment variable VOXCLEAN_SIMD
// is "sse2" when the library is loaded, which forces SSE2 so that tests run both paths on any
// machine. Read once, when the library is loaded; never in the audio path.
SimdLevel ActiveSimdLevel();

// "sse2" or "avx2".
const char* SimdLevelName(SimdLevel level);
