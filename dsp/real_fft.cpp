// The real transform of length L = 2N is computed through a complex transform of length N on
// z(n) = x(2n) + j x(2n+1), followed by the twiddle step that separates the spectra of the even
// and odd samples (fused into the last stage). The complex transform is a Stockham autosort FFT
// (no bit reversal): one radix-2 stage when log2(N) is odd, then radix-4 stages. It works on split
// arrays (real parts, then imaginary parts) that ping-pong between the two halves of the work
// area, so that every loop runs over contiguous doubles two at a time (dsp/simd.h).
//
// The inverse uses the same forward stages: with the real and imaginary arrays exchanged on the
// way in and out, a forward transform computes the unscaled inverse (swap(DFT(swap z)) = N IDFT z).
#include "dsp/real_fft.h"

#include <cmath>

#include "dsp/simd.h"

namespace {

using simd::High;
using simd::Load;
using simd::Low;
using simd::Splat;
using simd::Store;
using simd::Swap;
using simd::v2d;

constexpr double kPi = 3.141592653589793;

// Two complex values in split form.
struct Cv {
  v2d re, im;
};
inline Cv operator+(Cv a, Cv b) {
  return {a.re + b.re, a.im + b.im};
}
inline Cv operator-(Cv a, Cv b) {
  return {a.re - b.re, a.im - b.im};
}
inline Cv Mul(Cv a, v2d wr, v2d wi) {
  return {a.re * wr - a.im * wi, a.re * wi + a.im * wr};
}
inline Cv Swap(Cv a) {
  return {Swap(a.re), Swap(a.im)};
}

// N complex values in split arrays.
struct Split {
  double* re;
  double* im;
};

// The 4-point DFT, outputs before their twiddles. (Plain variables rather than arrays and loops
// throughout, so that -O2 keeps every value in registers.)
struct Four {
  Cv y0, y1, y2, y3;
};
inline Four Butterfly4(Cv a, Cv b, Cv c, Cv d) {
  const Cv apc = a + c, amc = a - c, bpd = b + d, bmd = b - d;
  return {apc + bpd, Cv{amc.re + bmd.im, amc.im - bmd.re},   // amc - j bmd
          apc - bpd, Cv{amc.re - bmd.im, amc.im + bmd.re}};  // amc + j bmd
}
// The four inputs at x + m + k * stride, k = 0..3.
inline Four LoadButterfly4(Split x, int m, int stride) {
  return Butterfly4(Cv{Load(x.re + m), Load(x.im + m)},
                    Cv{Load(x.re + m + stride), Load(x.im + m + stride)},
                    Cv{Load(x.re + m + 2 * stride), Load(x.im + m + 2 * stride)},
                    Cv{Load(x.re + m + 3 * stride), Load(x.im + m + 3 * stride)});
}

// The input of the first stage: lanes m and m+1, from interleaved pairs or from split arrays.
struct InterleavedInput {
  const double* pairs;
  Cv Load2(int m) const {
    const v2d v0 = Load(pairs + 2 * m), v1 = Load(pairs + 2 * m + 2);
    return {Low(v0, v1), High(v0, v1)};
  }
};
struct SplitInput {
  const double* re;
  const double* im;
  Cv Load2(int m) const { return {Load(re + m), Load(im + m)}; }
};

// Stores lanes p and p+1 of y0 and y1 at 2p .. 2p+3 (the outputs of a stage of stride 1).
inline void StoreTransposed(double* out, v2d y0, v2d y1) {
  Store(out, Low(y0, y1));
  Store(out + 2, High(y0, y1));
}

// First stage, radix 2 (stride 1, length N), vectorised over p. Twiddles: cos, then -sin, of
// 2 pi p / N for p < N/2.
template <class Input>
void FirstRadix2(Input x, Split y, int N, const double* tw) {
  const int m = N / 2;
  for (int p = 0; p < m; p += 2) {
    const Cv a = x.Load2(p), b = x.Load2(p + m);
    const Cv y0 = a + b, y1 = Mul(a - b, Load(tw + p), Load(tw + m + p));
    StoreTransposed(y.re + 2 * p, y0.re, y1.re);
    StoreTransposed(y.im + 2 * p, y0.im, y1.im);
  }
}

// First stage, radix 4 (stride 1, length N), vectorised over p. Twiddles: six arrays of N/4,
// cos and -sin of 2 pi jp / N for j = 1, 2, 3.
template <class Input>
void FirstRadix4(Input x, Split y, int N, const double* tw) {
  const int n1 = N / 4;
  for (int p = 0; p < n1; p += 2) {
    Four t = Butterfly4(x.Load2(p), x.Load2(p + n1), x.Load2(p + 2 * n1), x.Load2(p + 3 * n1));
    t.y1 = Mul(t.y1, Load(tw + p), Load(tw + n1 + p));
    t.y2 = Mul(t.y2, Load(tw + 2 * n1 + p), Load(tw + 3 * n1 + p));
    t.y3 = Mul(t.y3, Load(tw + 4 * n1 + p), Load(tw + 5 * n1 + p));
    // Lane 0 (p) goes to 4p .. 4p+3, lane 1 (p+1) to 4p+4 .. 4p+7.
    Store(y.re + 4 * p, Low(t.y0.re, t.y1.re));
    Store(y.re + 4 * p + 2, Low(t.y2.re, t.y3.re));
    Store(y.re + 4 * p + 4, High(t.y0.re, t.y1.re));
    Store(y.re + 4 * p + 6, High(t.y2.re, t.y3.re));
    Store(y.im + 4 * p, Low(t.y0.im, t.y1.im));
    Store(y.im + 4 * p + 2, Low(t.y2.im, t.y3.im));
    Store(y.im + 4 * p + 4, High(t.y0.im, t.y1.im));
    Store(y.im + 4 * p + 6, High(t.y2.im, t.y3.im));
  }
}

// A middle radix-4 stage of length n and stride s >= 2, vectorised over q. Twiddles: for each
// p < n/4, twelve doubles, each value twice (ready-made vectors): cos and -sin of 2 pi jp / n.
void Radix4(Split x, Split y, int n, int s, const double* tw) {
  const int n1 = n / 4, step = s * n1;
  auto store = [s](Split y, int m, const Four& t) {
    Store(y.re + m, t.y0.re), Store(y.im + m, t.y0.im);
    Store(y.re + m + s, t.y1.re), Store(y.im + m + s, t.y1.im);
    Store(y.re + m + 2 * s, t.y2.re), Store(y.im + m + 2 * s, t.y2.im);
    Store(y.re + m + 3 * s, t.y3.re), Store(y.im + m + 3 * s, t.y3.im);
  };
  // p = 0: the twiddles are 1.
  for (int q = 0; q < s; q += 2) store(y, q, LoadButterfly4(x, q, step));
  for (int p = 1; p < n1; ++p) {
    const double* w = tw + 12 * p;
    const v2d w1r = Load(w), w1i = Load(w + 2), w2r = Load(w + 4), w2i = Load(w + 6);
    const v2d w3r = Load(w + 8), w3i = Load(w + 10);
    for (int q = 0; q < s; q += 2) {
      Four t = LoadButterfly4(x, s * p + q, step);
      t.y1 = Mul(t.y1, w1r, w1i);
      t.y2 = Mul(t.y2, w2r, w2i);
      t.y3 = Mul(t.y3, w3r, w3i);
      store(y, 4 * s * p + q, t);
    }
  }
}

// The last stage (length 4, stride N/4, all twiddles 1), writing interleaved pairs; kSwap writes
// each pair as (imaginary, real).
template <bool kSwap>
void LastRadix4Interleaved(Split x, double* out, int N) {
  const int s = N / 4;
  auto store = [](double* pairs, Cv y) {
    if (kSwap) {
      StoreTransposed(pairs, y.im, y.re);
    } else {
      StoreTransposed(pairs, y.re, y.im);
    }
  };
  for (int q = 0; q < s; q += 2) {
    const Four t = LoadButterfly4(x, q, s);
    store(out + 2 * q, t.y0);
    store(out + 2 * (s + q), t.y1);
    store(out + 2 * (2 * s + q), t.y2);
    store(out + 2 * (3 * s + q), t.y3);
  }
}

// The real-transform step on two bins at a time: from Z(k) and its partner Z(N-k) (lane by lane),
// E = (Z(k) + conj Z(N-k)) / 2, O = (Z(k) - conj Z(N-k)) / 2j, X(k) = E + W^k O and
// X(N-k) = conj(E - W^k O), with W^k = cs - j sn = e^(-j pi k / N).
inline void Separate(Cv zk, Cv znk, v2d cs, v2d sn, Cv& xk, Cv& xnk) {
  const v2d half = Splat(0.5);
  const v2d er = half * (zk.re + znk.re), ei = half * (zk.im - znk.im);
  const v2d orr = half * (zk.im + znk.im), oi = half * (znk.re - zk.re);
  const v2d tr = cs * orr + sn * oi, ti = cs * oi - sn * orr;
  xk = {er + tr, ei + ti};
  xnk = {er - tr, ti - ei};
}

// Stores bins k and k+1 (ascending) or k and k-1 (descending) into a Pack spectrum.
inline void StoreAscending(double* pack, int k, Cv x) {
  Store(pack + 2 * k - 1, Low(x.re, x.im));
  Store(pack + 2 * k + 1, High(x.re, x.im));
}
inline void StoreDescending(double* pack, int k, Cv x) {
  Store(pack + 2 * k - 1, Low(x.re, x.im));
  Store(pack + 2 * k - 3, High(x.re, x.im));
}

// The last stage of the forward transform (length 4, stride s = N/4, all twiddles 1) fused with
// the real-transform step, so Z never goes back to memory. Butterfly q yields Z(q + js), j = 0..3;
// butterfly s - q yields their partners Z(N - q - js): the two are done together, for q = 1..s/2
// (two at a time; butterfly s/2 is its own partner and is simply done twice). Butterfly 0 holds
// bins 0, N/4, N/2 and 3N/4, whose partners are among themselves.
void LastRadix4Separate(Split x, double* pack, int N, const double* cosine, const double* sine) {
  const int s = N / 4;
  for (int q = 1; q < s / 2; q += 2) {
    const Four A = LoadButterfly4(x, q, s);  // Z(q + js), Z(q + 1 + js)
    Four B = LoadButterfly4(x, s - q - 1, s);
    // Lanes swapped: Z(s - q + js), Z(s - q - 1 + js).
    B = {Swap(B.y0), Swap(B.y1), Swap(B.y2), Swap(B.y3)};
    const v2d cs1 = Load(cosine + q), sn1 = Load(sine + q);
    const v2d cs2 = Load(cosine + s + q), sn2 = Load(sine + s + q);
    Cv xk, xnk;
    // Bins q and N - q.
    Separate(A.y0, B.y3, cs1, sn1, xk, xnk);
    StoreAscending(pack, q, xk);
    StoreDescending(pack, N - q, xnk);
    // Bins s + q and 3s - q.
    Separate(A.y1, B.y2, cs2, sn2, xk, xnk);
    StoreAscending(pack, s + q, xk);
    StoreDescending(pack, 3 * s - q, xnk);
    // Bins 2s - q and 2s + q: cos and sin of pi (N/2 - q) / N are sin and cos of pi q / N.
    Separate(B.y1, A.y2, sn1, cs1, xk, xnk);
    StoreDescending(pack, 2 * s - q, xk);
    StoreAscending(pack, 2 * s + q, xnk);
    // Bins s - q and 3s + q: cos and sin of pi (N/4 - q) / N are sin and cos of pi (N/4 + q) / N.
    Separate(B.y0, A.y3, sn2, cs2, xk, xnk);
    StoreDescending(pack, s - q, xk);
    StoreAscending(pack, 3 * s + q, xnk);
  }
  const Four A = LoadButterfly4(x, 0, s);  // lane 0 is butterfly 0
  const double z0r = A.y0.re[0], z0i = A.y0.im[0];
  pack[0] = z0r + z0i;
  pack[2 * N - 1] = z0r - z0i;
  pack[N - 1] = A.y2.re[0];  // X(N/2) = conj Z(N/2)
  pack[N] = -A.y2.im[0];
  const Cv zs{Splat(A.y1.re[0]), Splat(A.y1.im[0])}, z3s{Splat(A.y3.re[0]), Splat(A.y3.im[0])};
  Cv xk, xnk;
  Separate(zs, z3s, Splat(cosine[s]), Splat(sine[s]), xk, xnk);
  pack[2 * s - 1] = xk.re[0];
  pack[2 * s] = xk.im[0];
  pack[6 * s - 1] = xnk.re[0];
  pack[6 * s] = xnk.im[0];
}

// Twiddle doubles of the first and the middle stages for a complex length N (the last stage needs
// none); the real-transform step's cos and sin follow them.
int StageTwiddleCount(int N, bool radix2First) {
  int count = radix2First ? N : 6 * (N / 4);
  for (int n = radix2First ? N / 2 : N / 4; n > 4; n /= 4) count += 12 * (n / 4);
  return count;
}

// Runs all stages of the complex transform of N values but the last (length 4). The first stage
// reads x; the stages ping-pong between the split buffers a and b; returns the buffer that holds
// the input of the last stage.
template <class Input>
Split AllButLastStage(Input x, Split a, Split b, int N, bool radix2First, const double* tw) {
  int n, s;
  if (radix2First) {
    FirstRadix2(x, a, N, tw);
    tw += N;
    n = N / 2;
    s = 2;
  } else {
    FirstRadix4(x, a, N, tw);
    tw += 6 * (N / 4);
    n = N / 4;
    s = 4;
  }
  for (; n > 4; n /= 4, s *= 4) {
    Radix4(a, b, n, s, tw);
    tw += 12 * (n / 4);
    const Split t = a;
    a = b;
    b = t;
  }
  return a;
}

// The four arrays of the work area (real and imaginary parts of the two buffers) are spaced by
// N plus a few doubles: at a power-of-two spacing, the loads of one array and the stores of
// another map to the same cache sets and the same low address bits, which stalls the loads.
constexpr int kWorkPadding = 16 + 40 + 72;
void WorkBuffers(double* work, int N, Split& a, Split& b) {
  a = {work, work + N + 16};
  b = {work + 2 * N + 40, work + 3 * N + 72};
}

}  // namespace

bool RealFft::Init(int order) {
  Release();
  if (order < 5 || order > 15) return false;
  const int L = 1 << order, N = L / 2;
  const bool radix2First = (order - 1) % 2 == 1;
  twiddles_.assign(StageTwiddleCount(N, radix2First) + 2 * (N / 2 + 1), 0.0);
  work_.assign(2 * L + kWorkPadding, 0.0);
  // Stage twiddles W_n^(jp) = e^(-j 2 pi jp / n).
  double* tw = twiddles_.data();
  int n;
  if (radix2First) {
    for (int p = 0; p < N / 2; ++p) {
      tw[p] = std::cos(2.0 * kPi * p / N);
      tw[N / 2 + p] = -std::sin(2.0 * kPi * p / N);
    }
    tw += N;
    n = N / 2;
  } else {
    const int n1 = N / 4;
    for (int j = 1; j <= 3; ++j) {
      for (int p = 0; p < n1; ++p) {
        const double angle = 2.0 * kPi * (static_cast<double>(j * p) / N);
        tw[(2 * j - 2) * n1 + p] = std::cos(angle);
        tw[(2 * j - 1) * n1 + p] = -std::sin(angle);
      }
    }
    tw += 6 * n1;
    n = N / 4;
  }
  for (; n > 4; n /= 4) {
    for (int p = 0; p < n / 4; ++p) {
      for (int j = 1; j <= 3; ++j) {
        const double angle = 2.0 * kPi * (static_cast<double>(j * p) / n);
        double* w = tw + 12 * p + 4 * (j - 1);
        w[0] = w[1] = std::cos(angle);
        w[2] = w[3] = -std::sin(angle);
      }
    }
    tw += 12 * (n / 4);
  }
  // The real-transform step: cos and sin of pi k / N for k = 0..N/2.
  for (int k = 0; k < N / 2; ++k) {
    tw[k] = std::cos(kPi * k / N);
    tw[N / 2 + 1 + k] = std::sin(kPi * k / N);
  }
  tw[N / 2] = 0.0;  // exactly, so that bin N/2 comes out as conj Z(N/2)
  tw[N + 1] = 1.0;
  length_ = L;
  order_ = order;
  return true;
}

void RealFft::Release() {
  // swap() frees the storage (clear() would keep it).
  std::vector<double>().swap(twiddles_);
  std::vector<double>().swap(work_);
  length_ = 0;
  order_ = 0;
}

void RealFft::Forward(double* data) {
  if (length_ == 0) return;
  const int L = length_, N = L / 2;
  const bool radix2First = (order_ - 1) % 2 == 1;
  Split a, b;
  WorkBuffers(work_.data(), N, a, b);
  const Split z = AllButLastStage(InterleavedInput{data}, a, b, N, radix2First, twiddles_.data());
  const double* cosine = twiddles_.data() + StageTwiddleCount(N, radix2First);
  LastRadix4Separate(z, data, N, cosine, cosine + N / 2 + 1);
}

void RealFft::Inverse(double* data) {
  if (length_ == 0) return;
  const int L = length_, N = L / 2;
  const bool radix2First = (order_ - 1) % 2 == 1;
  Split a, b;
  WorkBuffers(work_.data(), N, a, b);

  // Rebuild Z(k) = E + j O from X(k) and X(N-k), with the 1/L scaling folded in: the complex
  // transform below is unscaled and z = x(2n) + j x(2n+1) needs 1/N, E and O carry 1/2 each.
  // Two bins at a time; the last pair ends at N/2, where cos(pi/2) is stored as 0.
  const double* cosine = twiddles_.data() + StageTwiddleCount(N, radix2First);
  const double* sine = cosine + N / 2 + 1;
  const v2d h = Splat(1.0 / L);
  for (int k = 1; k < N / 2; k += 2) {
    const v2d u0 = Load(data + 2 * k - 1), u1 = Load(data + 2 * k + 1);
    const v2d w0 = Load(data + 2 * (N - k) - 1), w1 = Load(data + 2 * (N - k) - 3);
    const v2d xr = Low(u0, u1), xi = High(u0, u1), yr = Low(w0, w1), yi = High(w0, w1);
    const v2d er = h * (xr + yr), ei = h * (xi - yi);
    const v2d tr = h * (xr - yr), ti = h * (xi + yi);
    const v2d cs = Load(cosine + k), sn = Load(sine + k);
    const v2d orr = cs * tr - sn * ti, oi = cs * ti + sn * tr;
    Store(b.re + k, er - oi);
    Store(b.im + k, ei + orr);
    Store(b.re + N - k - 1, Swap(er + oi));
    Store(b.im + N - k - 1, Swap(orr - ei));
  }
  b.re[0] = h[0] * (data[0] + data[L - 1]);
  b.im[0] = h[0] * (data[0] - data[L - 1]);

  // The inverse complex transform: the forward stages with real and imaginary parts exchanged.
  const Split z = AllButLastStage(SplitInput{b.im, b.re}, a, b, N, radix2First, twiddles_.data());
  LastRadix4Interleaved<true>(z, data, N);
}
