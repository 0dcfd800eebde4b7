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
  // The real-transform step: cos and sin of pi k / N for k = 0..N/2.
  const double* cosine = nullptr;
  const double* sine = nullptr;
  double* work = nullptr;  // 4 N + kWorkPadding doubles
  static constexpr int kWorkPadding = 16 + 40 + 72;
};

// One transform per instruction set, each in its own file, compiled for that set.
namespace fft_sse2 {
void Forward(const FftPlan& plan, double* data);
void Inverse(const FftPlan& plan, double* data);
}  // namespace fft_sse2
namespace fft_avx2 {
void Forward(const FftPlan& plan, double* data);
void Inverse(const FftPlan& plan, double* data);
}  // namespace fft_avx2
