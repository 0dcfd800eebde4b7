#include "dsp/simd_level.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "dsp/real_fft.h"

namespace {

// The tests run once as the machine allows and once with VOXCLEAN_SIMD=sse2 (scripts/test.sh).
TEST(SimdLevel, Sse2WhenForcedElseWhatTheMachineSupports) {
  const char* forced = std::getenv("VOXCLEAN_SIMD");
  const SimdLevel expected = forced != nullptr && std::strcmp(forced, "sse2") == 0
                                 ? SimdLevel::kSse2
                                 : SupportedSimdLevel();
  EXPECT_EQ(ActiveSimdLevel(), expected);
  std::printf("supported %s, active %s\n", SimdLevelName(SupportedSimdLevel()),
              SimdLevelName(ActiveSimdLevel()));
}

#if defined(_WIN32) && defined(__i386__)
struct Transforms {
  RealFft* fft;
  double* data;
};
void RunTransforms(void* job) {
  Transforms* t = static_cast<Transforms*>(job);
  t->fft->Forward(t->data);
  t->fft->Inverse(t->data);
  t->fft->Forward(t->data);
}

// Calls fn(arg) with the stack pointer 4 bytes past a 16-byte boundary at the call, as a host that
// keeps only the 4-byte stack alignment of 32-bit Windows may.
void CallOnMisalignedStack(void (*fn)(void*), void* arg) {
  __asm__ volatile(
      "movl %%esp, %%ebx\n\t"
      "andl $-16, %%esp\n\t"
      "subl $8, %%esp\n\t"
      "pushl %1\n\t"
      "call *%0\n\t"
      "movl %%ebx, %%esp\n\t"
      :
      : "r"(fn), "r"(arg)
      : "ebx", "eax", "ecx", "edx", "memory", "cc");
}

// The kernels of both instruction sets realign the stack for their 16- and 32-byte spills.
TEST(SimdLevel, TransformsRunOnAFourByteAlignedStack) {
  for (SimdLevel level : {SimdLevel::kSse2, SupportedSimdLevel()}) {
    RealFft fft;
    ASSERT_TRUE(fft.Init(11, level));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> x(2048);
    for (double& v : x) v = uniform(random);
    std::vector<double> expected = x, got = x;
    Transforms normal{&fft, expected.data()}, misaligned{&fft, got.data()};
    RunTransforms(&normal);
    CallOnMisalignedStack(RunTransforms, &misaligned);
    EXPECT_EQ(got, expected) << SimdLevelName(level);
  }
}
#endif

}  // namespace
