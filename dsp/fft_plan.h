// The layout of one real transform as its kernels see it: a plain record of lengths and pointers
// into storage that RealFft owns (see real_fft.cpp for the algorithm), so that the kernels of each
// instruction set can be compiled apart and share nothing but this record.
#pragma once

struct FftPlan {
  static constexpr int kMaxStages = 8;
  int complexLength = 0;  // N = L / 2
  // The stages before the last one (which has radix 4 and no twiddles), first stage first.
  int stageCount = 0;
  int radix[kMaxStages] = {};
  const double* twiddles[kMaxStages] = {};
  // The real-transform step: cos and sin of pi k / N for k = 0..N/2 (for AVX2 in the window
  // order below, as the first stage's twiddles are in the block order).
  const double* cosine = nullptr;
  const double* sine = nullptr;
  double* work = nullptr;  // 4 N + kWorkPadding doubles
  static constexpr int kWorkPadding = 16 + 40 + 72;
};

// The order of the values in memory as the AVX2 kernels keep them: each block of four values of
// the work buffers that starts at a multiple of four holds them in the order 0, 2, 1, 3, so that
// interleaved pairs load and store with moves within 128-bit halves only (fft_stages.h); a window
// of four that starts one past such a block then holds them in the order 1, 0, 2, 3. The first
// stage's twiddles and the real-transform step's cos and sin are laid out to match. Position i of
// a block holds value kAvx2BlockOrder[i]; both orders are their own inverses.
constexpr int kAvx2BlockOrder[4] = {0, 2, 1, 3};
constexpr int kAvx2WindowOrder[4] = {1, 0, 2, 3};

// One transform per instruction set, each in its own file, compiled for that set.
namespace fft_sse2 {
void Forward(const FftPlan& plan, double* data);
void ForwardOfEnds(const FftPlan& plan, double* data);
void Inverse(const FftPlan& plan, double* data);
}  // namespace fft_sse2
namespace fft_avx2 {
void Forward(const FftPlan& plan, double* data);
void ForwardOfEnds(const FftPlan& plan, double* data);
void Inverse(const FftPlan& plan, double* data);
}  // namespace fft_avx2
