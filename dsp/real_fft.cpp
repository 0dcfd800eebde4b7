// The real transform of length L = 2N is computed through a complex transform of length N on
// z(n) = x(2n) + j x(2n+1), followed by the twiddle step that separates the spectra of the even
// and odd samples (fused into the last stage). The complex transform is a Stockham autosort FFT
// (no bit reversal) of radix-8 and radix-4 stages, the last one radix 4: as many radix-8 stages
// as log2(N) allows, since each stage is one pass over the data. The stages themselves are in
// fft_stages.h, compiled once per instruction set (fft_sse2.cpp, fft_avx2.cpp); this file lays
// out the stages and their twiddles and picks the instruction set.
#include "dsp/real_fft.h"

#include <cmath>

#include "dsp/cache_lines.h"
#include "dsp/unit_circle.h"

namespace {

// The radices of the stages before the last (radix-4) one for a complex length 2^m, m >= 4:
// radix 8 as often as possible, the remaining bits in one or two radix-4 stages (first).
int StageRadices(int m, int* radix) {
  const int bits = m - 2, eights = bits % 3 == 1 ? bits / 3 - 1 : bits / 3;
  int count = 0;
  for (int fours = (bits - 3 * eights) / 2; fours > 0; --fours) radix[count++] = 4;
  for (int i = 0; i < eights; ++i) radix[count++] = 8;
  return count;
}

// Twiddle doubles of a stage of radix R and length n: 2 (R - 1) per butterfly p < n / R, twice
// that in the middle stages, which store each value twice.
int StageTwiddleCount(int stage, int R, int n) {
  return (stage == 0 ? 2 : 4) * (R - 1) * (n / R);
}

// The AVX2 stages need four butterflies in the first stage and eight in the last: N >= 32.
constexpr int kMinAvx2Order = 6;

}  // namespace

bool RealFft::Init(int order) {
  return Init(order, ActiveSimdLevel());
}

bool RealFft::Init(int order, SimdLevel simd) {
  if (order < 5 || order > 15) {
    Release();
    return false;
  }
  UnitCircle circle(1 << (order - 1));
  return Init(order, simd, circle);
}

bool RealFft::Init(int order, SimdLevel simd, UnitCircle& circle) {
  Release();
  if (order < 5 || order > 15) return false;
  const int L = 1 << order, N = L / 2;
  const bool avx2 = simd == SimdLevel::kAvx2 && order >= kMinAvx2Order;
  // The first stage's twiddles go in blocks of one vector of the kernels (4 doubles with AVX2, 2
  // with SSE2), their lanes in the kernels' block order (fft_plan.h); cos and sin in the window
  // order: value k at windowPosition(k).
  const int lanes = avx2 ? 4 : 2;
  const auto laneOf = [avx2, lanes](int p) { return avx2 ? kAvx2BlockOrder[p % 4] : p % lanes; };
  const auto windowPosition = [avx2](int k) {
    const int d = (k + 3) & 3;  // k - 1 modulo 4
    return avx2 ? k - d + kAvx2WindowOrder[d] : k;
  };
  FftPlan plan;
  plan.complexLength = N;
  plan.stageCount = StageRadices(order - 1, plan.radix);
  int count = 0;
  for (int i = 0, n = N; i < plan.stageCount; n /= plan.radix[i], ++i) {
    count += StageTwiddleCount(i, plan.radix[i], n);
  }
  // The storage's vectors start on cache lines (dsp/cache_lines.h): the stage twiddles from a
  // line; cos and sin, which the real-transform step reads from bin 1 on, each from one double
  // before a line.
  const int cosineOffset = WholeLines(count) + kLineDoubles - 1;
  const int sineOffset = cosineOffset + N / 2 + kLineDoubles;
  twiddles_.assign(sineOffset + N / 2 + 1 + kLineDoubles, 0.0);
  work_.assign(2 * L + FftPlan::kWorkPadding + kLineDoubles, 0.0);

  // Stage twiddles W_n^(jp) = e^(-j 2 pi jp / n): the first stage's per block of butterflies p
  // (one vector), as 2 (R - 1) vectors of cos and -sin for j = 1..R-1; the others' per butterfly
  // p, each value twice.
  double* const stages = LineAligned(twiddles_);
  double* tw = stages;
  for (int i = 0, n = N; i < plan.stageCount; n /= plan.radix[i], ++i) {
    const int R = plan.radix[i], n1 = n / R;
    plan.twiddles[i] = tw;
    for (int p = 0; p < n1; ++p) {
      for (int j = 1; j < R; ++j) {
        // e^(-j 2 pi j p / n): the angle pi (2 j p) / n.
        double c, s;
        circle.At(2 * j * p, n, c, s);
        s = -s;
        if (i == 0) {
          double* w = tw + 2 * (R - 1) * (p - p % lanes) + laneOf(p);
          w[(2 * j - 2) * lanes] = c;
          w[(2 * j - 1) * lanes] = s;
        } else {
          double* w = tw + 4 * (R - 1) * p + 4 * (j - 1);
          w[0] = w[1] = c;
          w[2] = w[3] = s;
        }
      }
    }
    tw += StageTwiddleCount(i, R, n);
  }
  // The real-transform step: cos and sin of pi k / N for k = 0..N/2.
  double* const cosine = stages + cosineOffset;
  double* const sine = stages + sineOffset;
  for (int k = 0; k < N / 2; ++k)
    circle.At(k, N, cosine[windowPosition(k)], sine[windowPosition(k)]);
  cosine[windowPosition(N / 2)] = 0.0;  // exactly, so that bin N/2 comes out as conj Z(N/2)
  sine[windowPosition(N / 2)] = 1.0;
  plan.cosine = cosine;
  plan.sine = sine;
  plan.work = LineAligned(work_);
  plan_ = plan;
  avx2_ = avx2;
  length_ = L;
  return true;
}

void RealFft::Release() {
  // swap() frees the storage (clear() would keep it).
  std::vector<double>().swap(twiddles_);
  std::vector<double>().swap(work_);
  plan_ = FftPlan();
  avx2_ = false;
  length_ = 0;
}

void RealFft::Forward(double* data) {
  if (length_ == 0) return;
  if (avx2_) {
    fft_avx2::Forward(plan_, data);
  } else {
    fft_sse2::Forward(plan_, data);
  }
}

void RealFft::ForwardOfEnds(double* data) {
  if (length_ == 0) return;
  if (avx2_) {
    fft_avx2::ForwardOfEnds(plan_, data);
  } else {
    fft_sse2::ForwardOfEnds(plan_, data);
  }
}

void RealFft::Inverse(double* data) {
  if (length_ == 0) return;
  if (avx2_) {
    fft_avx2::Inverse(plan_, data);
  } else {
    fft_sse2::Inverse(plan_, data);
  }
}
