// The stages of the real FFT, written once for any vector width. Included only by the kernel
// files of each instruction set (fft_sse2.cpp, fft_avx2.cpp), each with its own Ops: the vector
// type V of W doubles, unaligned loads and stores, and the lane moves the stages need. Everything
// here has internal linkage, so the two instruction sets never share a compiled function.
//
// Every output value is computed by the same operations in the same order whatever W is (lanes
// are independent, no contraction, no reassociation), so both instruction sets give the same bits.
//
// The complex transform of N values is a Stockham autosort FFT on split arrays (real parts, then
// imaginary parts) that ping-pong between two buffers. A stage of radix R, length n and stride s
// (n s = N) computes, for p < n / R and q < s, the R-point DFT b of a_k = x[q + s (p + k n / R)]
// and stores y[q + s (R p + j)] = b_j W_n^(j p). The first stage (s = 1) is vectorised over p,
// the others over q.
#pragma once

#include <cstring>

#include "dsp/fft_plan.h"

namespace {

// Unaligned loads and stores of a vector of W doubles and a value in every lane: the part of
// every Ops that does not depend on the width.
template <class Vector>
struct VectorBasics {
  typedef Vector V;
  static constexpr int W = sizeof(V) / sizeof(double);
  static V Load(const double* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static void Store(double* p, V v) { std::memcpy(p, &v, sizeof v); }
  static V Splat(double x) { return V{} + x; }
};
// LoadSplat(p) (in each Ops): p[0] in every lane, from a value stored twice (p[0] == p[1]), so
// that two lanes take it with one load.

// The work buffers hold each block of W values (starting at a multiple of W) in the order
// Ops::BlockOrder: position i holds value BlockOrder(i). A load or store of W values at a block
// has its lanes in that order; one at a window that starts one past a block, in the order
// Ops::WindowOrder. The middle stages treat every lane alike (their twiddles are the same in all
// lanes), so the order passes through them unchanged; the first stage sets it up and the last
// stage, the real-transform step and the inverse's rebuilding of Z take it into account. Both
// orders are their own inverses. The lane orders used, as At(l): the value in lane l:
template <class Ops>
struct BlockLanes {
  static constexpr int At(int l) { return Ops::BlockOrder(l); }
};
template <class Ops>
struct WindowLanes {
  static constexpr int At(int l) { return Ops::WindowOrder(l); }
};
// The partners of WindowLanes counted down from the other end: lane l of a partner block holds
// the value whose bin pairs with that of lane l of a window.
template <class Ops>
struct PartnerLanes {
  static constexpr int At(int l) { return Ops::W - 1 - Ops::WindowOrder(l); }
};
// From lanes in the partner order to lanes in the block order, and from the block order to the
// partner order.
template <class Ops>
struct PartnerToBlock {
  static constexpr int At(int l) { return Ops::WindowOrder(Ops::W - 1 - Ops::BlockOrder(l)); }
};
template <class Ops>
struct BlockToPartner {
  static constexpr int At(int l) { return Ops::BlockOrder(Ops::W - 1 - Ops::WindowOrder(l)); }
};

// W complex values in split form.
template <class V>
struct Cv {
  V re, im;
};
template <class V>
inline Cv<V> operator+(Cv<V> a, Cv<V> b) {
  return {a.re + b.re, a.im + b.im};
}
template <class V>
inline Cv<V> operator-(Cv<V> a, Cv<V> b) {
  return {a.re - b.re, a.im - b.im};
}
template <class V>
inline Cv<V> Mul(Cv<V> a, V wr, V wi) {
  return {a.re * wr - a.im * wi, a.re * wi + a.im * wr};
}

// N complex values in split arrays.
struct Split {
  double* re;
  double* im;
};

// The R-point DFTs (R = 4, 8): input k from in(k), output j handed to out(j, value) as soon as
// it is known, so that a stage stores (and forgets) each output early and few values are live at
// once. Outputs before their twiddles.
template <class V, class In, class Out>
inline void Dft4(In in, Out out) {
  const Cv<V> a0 = in(0), a2 = in(2);
  const Cv<V> apc = a0 + a2, amc = a0 - a2;
  const Cv<V> a1 = in(1), a3 = in(3);
  const Cv<V> bpd = a1 + a3, bmd = a1 - a3;
  out(0, apc + bpd);
  out(2, apc - bpd);
  out(1, Cv<V>{amc.re + bmd.im, amc.im - bmd.re});  // amc - j bmd
  out(3, Cv<V>{amc.re - bmd.im, amc.im + bmd.re});  // amc + j bmd
}
// Even outputs: the 4-point DFT of t_k = a_k + a_(k+4). Odd outputs: the 4-point DFT of
// u_k W_8^k, u_k = a_k - a_(k+4), with W_8 = (1 - j) / sqrt 2, W_8^2 = -j,
// W_8^3 = -(1 + j) / sqrt 2.
template <class V, class In, class Out>
inline void Dft8(In in, Out out) {
  Cv<V> t[4], u[4];
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    const Cv<V> a = in(k), b = in(k + 4);
    t[k] = a + b;
    u[k] = a - b;
  }
  Dft4<V>([&](int k) { return t[k]; }, [&](int j, Cv<V> v) { out(2 * j, v); });
  const V c = V{} + 0.7071067811865476;
  // The 4-point DFT of u0, W_8 u1, -j u2, W_8^3 u3, its products by W_8 and W_8^3 gathered.
  const V s1 = u[1].re + u[1].im, d1 = u[1].im - u[1].re;
  const V s3 = u[3].re + u[3].im, d3 = u[3].im - u[3].re;
  const Cv<V> apc{u[0].re + u[2].im, u[0].im - u[2].re}, amc{u[0].re - u[2].im, u[0].im + u[2].re};
  const Cv<V> bpd{c * (s1 + d3), c * (d1 - s3)}, bmd{c * (s1 - d3), c * (d1 + s3)};
  out(1, apc + bpd);
  out(5, apc - bpd);
  out(3, Cv<V>{amc.re + bmd.im, amc.im - bmd.re});
  out(7, Cv<V>{amc.re - bmd.im, amc.im + bmd.re});
}
template <int R, class V, class In, class Out>
inline void Dft(In in, Out out) {
  static_assert(R == 4 || R == 8, "radix 4 or 8");
  if (R == 4) {
    Dft4<V>(in, out);
  } else {
    Dft8<V>(in, out);
  }
}
// The same in place on a[0..R-1].
template <int R, class V>
inline void Butterfly(Cv<V>* a) {
  Cv<V> b[R];
  Dft<R, V>([&](int k) { return a[k]; }, [&](int j, Cv<V> v) { b[j] = v; });
#pragma GCC unroll 8
  for (int j = 0; j < R; ++j) a[j] = b[j];
}

// First stage (stride 1, length N), vectorised over p, over its input: load(m) gives z(m) ..
// z(m+W-1). Twiddles: for each block of W butterflies, 2 (R - 1) vectors: cos and -sin of
// 2 pi j p / N for j = 1..R-1, the lanes in the block order.
// The block of butterflies p .. p+W-1 takes its inputs z(p + k N / R) as the DFT asks for them;
// output j of lane p goes to R p + j: the R outputs of W lanes are stored as W x W transposed
// blocks. With kMiddleHalfZero the inputs z(N/4 .. 3N/4 - 1) are zeros, which are not loaded:
// the DFT adds and subtracts a zero vector (its additions of +0 stay, so a -0 input gives what it
// would).
template <class Ops, int R, bool kMiddleHalfZero, class Load>
void FirstStage(Load load, Split y, int N, const double* tw) {
  typedef typename Ops::V V;
  constexpr int W = Ops::W;
  const int n1 = N / R;
  for (int p = 0; p < n1; p += W) {
    const double* w = tw + 2 * (R - 1) * p;
    Cv<V> b[R];
    Dft<R, V>(
        [&](int k) {
          return kMiddleHalfZero && k >= R / 4 && k < 3 * R / 4 ? Cv<V>{} : load(p + k * n1);
        },
        [&](int j, Cv<V> v) {
          b[j] =
              j == 0 ? v : Mul(v, Ops::Load(w + (2 * j - 2) * W), Ops::Load(w + (2 * j - 1) * W));
        });
#pragma GCC unroll 8
    for (int j = 0; j < R; j += W) {
      V re[W], im[W];
#pragma GCC unroll 8
      for (int c = 0; c < W; ++c) {
        re[c] = b[j + Ops::BlockOrder(c)].re;
        im[c] = b[j + Ops::BlockOrder(c)].im;
      }
      Ops::StoreTransposed(y.re + R * p + j, R, re);
      Ops::StoreTransposed(y.im + R * p + j, R, im);
    }
  }
}
// The forward transform's input z(n) = x(2n) + j x(2n+1), from the interleaved samples.
template <class Ops>
struct PairsInput {
  const double* pairs;
  Cv<typename Ops::V> operator()(int m) const {
    Cv<typename Ops::V> z;
    Ops::template LoadPairs<BlockLanes<Ops>>(pairs + 2 * m, z.re, z.im);
    return z;
  }
};
// The inverse transform's input, from split arrays.
template <class Ops>
struct SplitInput {
  Split z;
  Cv<typename Ops::V> operator()(int m) const { return {Ops::Load(z.re + m), Ops::Load(z.im + m)}; }
};

// The inverse transform's input: Z(k) = E + j O rebuilt from X(k) and X(N-k), with the 1/L
// scaling h folded in (the complex transform is unscaled and z = x(2n) + j x(2n+1) needs 1/N,
// E and O carry 1/2 each). Lane by lane, from X(k) = x and X(N-k) = y with W^k = cs - j sn, it
// gives Z(k) and Z(N-k) with real and imaginary parts exchanged, as the inverse needs them.
template <class V>
inline void Rebuild(V xr, V xi, V yr, V yi, V cs, V sn, V h, Cv<V>& zk, Cv<V>& znk) {
  const V er = h * (xr + yr), ei = h * (xi - yi);
  const V tr = h * (xr - yr), ti = h * (xi + yi);
  const V orr = cs * tr - sn * ti, oi = cs * ti + sn * tr;
  zk = {ei + orr, er - oi};
  znk = {orr - ei, er + oi};
}
// Makes p opaque to the optimiser, so that the addresses formed from it in a loop are formed
// from it anew in each pass. A butterfly of radix 8 reads and writes 32 vectors at 32 addresses:
// left to itself, the optimiser keeps a pointer for each, more than there are registers, and
// moves them to and from the stack; formed from a few opaque pointers at offsets of up to three
// strides (the addressing modes scale a stride by 1, 2 or 4), they take few registers.
template <class T>
inline T* Opaque(T* p) {
  __asm__("" : "+r"(p));
  return p;
}

// A middle stage of length n and stride s >= W, vectorised over q. Twiddles: for each p < n / R,
// 4 (R - 1) doubles: cos and -sin of 2 pi j p / n for j = 1..R-1, each stored twice (LoadSplat);
// for p = 0 they are 1 and are left out.
template <class Ops, int R>
void MiddleStage(Split x, Split y, int n, int s, const double* tw) {
  typedef typename Ops::V V;
  constexpr int W = Ops::W;
  const int n1 = n / R, step = s * n1;
  for (int p = 0; p < n1; ++p) {
    const double* w = tw + 4 * (R - 1) * p;
    for (int q = 0; q < s; q += W) {
      // Inputs and outputs 4 and up (radix 8) from pointers of their own, so that every offset
      // is 0, 1, 2 or 3 strides.
      const int in = s * p + q, out = R * s * p + q, in4 = R == 8 ? in + 4 * step : in;
      const int out4 = R == 8 ? out + 4 * s : out;
      const double* const inRe[2] = {Opaque(x.re + in), Opaque(x.re + in4)};
      const double* const inIm[2] = {Opaque(x.im + in), Opaque(x.im + in4)};
      double* const outRe[2] = {Opaque(y.re + out), Opaque(y.re + out4)};
      double* const outIm[2] = {Opaque(y.im + out), Opaque(y.im + out4)};
      Dft<R, V>(
          [&](int k) {
            return Cv<V>{Ops::Load(inRe[k / 4] + k % 4 * step),
                         Ops::Load(inIm[k / 4] + k % 4 * step)};
          },
          [&](int j, Cv<V> v) {
            if (p != 0 && j != 0) {
              v = Mul(v, Ops::LoadSplat(w + 4 * j - 4), Ops::LoadSplat(w + 4 * j - 2));
            }
            Ops::Store(outRe[j / 4] + j % 4 * s, v.re);
            Ops::Store(outIm[j / 4] + j % 4 * s, v.im);
          });
    }
  }
}

// The four inputs of the last stage's butterfly q (length 4, stride s = N / 4), transformed.
template <class Ops>
inline void LastButterfly(Split x, int q, int s, Cv<typename Ops::V>* a) {
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) a[k] = {Ops::Load(x.re + q + k * s), Ops::Load(x.im + q + k * s)};
  Butterfly<4>(a);
}

// The last stage writing interleaved pairs (all twiddles 1); kSwap writes each pair as
// (imaginary, real).
template <class Ops, bool kSwap>
void LastStageInterleaved(Split x, double* out, int N) {
  typedef typename Ops::V V;
  constexpr int W = Ops::W;
  const int s = N / 4;
  for (int q = 0; q < s; q += W) {
    Cv<V> a[4];
    LastButterfly<Ops>(x, q, s, a);
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      if (kSwap) {
        Ops::template StorePairs<BlockLanes<Ops>>(out + 2 * (j * s + q), a[j].im, a[j].re);
      } else {
        Ops::template StorePairs<BlockLanes<Ops>>(out + 2 * (j * s + q), a[j].re, a[j].im);
      }
    }
  }
}

// The real-transform step on W bins at a time: from Z(k) and its partner Z(N-k) (lane by lane),
// E = (Z(k) + conj Z(N-k)) / 2, O = (Z(k) - conj Z(N-k)) / 2j, X(k) = E + W^k O and
// X(N-k) = conj(E - W^k O), with W^k = cs - j sn = e^(-j pi k / N).
template <class V>
inline void Separate(Cv<V> zk, Cv<V> znk, V cs, V sn, Cv<V>& xk, Cv<V>& xnk) {
  const V half = V{} + 0.5;
  const V er = half * (zk.re + znk.re), ei = half * (zk.im - znk.im);
  const V orr = half * (zk.im + znk.im), oi = half * (znk.re - zk.re);
  const V tr = cs * orr + sn * oi, ti = cs * oi - sn * orr;
  xk = {er + tr, ei + ti};
  xnk = {er - tr, ti - ei};
}

// Stores bins k .. k+W-1 (ascending) or k, k-1 .. k-W+1 (descending) into a Pack spectrum.
template <class Ops>
inline void StoreAscending(double* pack, int k, Cv<typename Ops::V> x) {
  Ops::template StorePairs<WindowLanes<Ops>>(pack + 2 * k - 1, x.re, x.im);
}
template <class Ops>
inline void StoreDescending(double* pack, int k, Cv<typename Ops::V> x) {
  Ops::template StorePairs<PartnerLanes<Ops>>(pack + 2 * (k - Ops::W + 1) - 1, x.re, x.im);
}

// The last stage of the forward transform (length 4, stride s = N/4, all twiddles 1) fused with
// the real-transform step, so Z never goes back to memory. Butterfly q yields Z(q + js), j = 0..3;
// butterfly s - q yields their partners Z(N - q - js): the two are done together, for q = 1..s/2,
// W at a time (butterfly s/2 is its own partner and is simply done twice, the later stores
// winning in the same order whatever W is). Butterfly 0 holds bins 0, N/4, N/2 and 3N/4, whose
// partners are among themselves. Needs s >= 2 W.
template <class Ops>
void LastStageSeparate(Split x, double* pack, int N, const double* cosine, const double* sine) {
  typedef typename Ops::V V;
  constexpr int W = Ops::W;
  const int s = N / 4;
  for (int q = 1; q <= s / 2; q += W) {
    Cv<V> A[4], B[4];
    LastButterfly<Ops>(x, q, s, A);  // a window: lane l holds Z(q + WindowOrder(l) + js)
    LastButterfly<Ops>(x, s - q - W + 1, s, B);
    // Into the partner order: lane l holds Z(s - q - WindowOrder(l) + js).
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      B[j] = {Ops::template Permute<BlockToPartner<Ops>>(B[j].re),
              Ops::template Permute<BlockToPartner<Ops>>(B[j].im)};
    }
    const V cs1 = Ops::Load(cosine + q), sn1 = Ops::Load(sine + q);
    const V cs2 = Ops::Load(cosine + s + q), sn2 = Ops::Load(sine + s + q);
    Cv<V> xk, xnk;
    // Bins q and N - q.
    Separate(A[0], B[3], cs1, sn1, xk, xnk);
    StoreAscending<Ops>(pack, q, xk);
    StoreDescending<Ops>(pack, N - q, xnk);
    // Bins s + q and 3s - q.
    Separate(A[1], B[2], cs2, sn2, xk, xnk);
    StoreAscending<Ops>(pack, s + q, xk);
    StoreDescending<Ops>(pack, 3 * s - q, xnk);
    // Bins 2s - q and 2s + q: cos and sin of pi (N/2 - q) / N are sin and cos of pi q / N.
    Separate(B[1], A[2], sn1, cs1, xk, xnk);
    StoreDescending<Ops>(pack, 2 * s - q, xk);
    StoreAscending<Ops>(pack, 2 * s + q, xnk);
    // Bins s - q and 3s + q: cos and sin of pi (N/4 - q) / N are sin and cos of pi (N/4 + q) / N.
    Separate(B[0], A[3], sn2, cs2, xk, xnk);
    StoreDescending<Ops>(pack, s - q, xk);
    StoreAscending<Ops>(pack, 3 * s + q, xnk);
  }
  Cv<V> A[4];
  LastButterfly<Ops>(x, 0, s, A);  // lane 0 is butterfly 0
  const double z0r = A[0].re[0], z0i = A[0].im[0];
  pack[0] = z0r + z0i;
  pack[2 * N - 1] = z0r - z0i;
  pack[N - 1] = A[2].re[0];  // X(N/2) = conj Z(N/2)
  pack[N] = -A[2].im[0];
  const Cv<V> zs{Ops::Splat(A[1].re[0]), Ops::Splat(A[1].im[0])};
  const Cv<V> z3s{Ops::Splat(A[3].re[0]), Ops::Splat(A[3].im[0])};
  Cv<V> xk, xnk;
  Separate(zs, z3s, Ops::Splat(cosine[s]), Ops::Splat(sine[s]), xk, xnk);
  pack[2 * s - 1] = xk.re[0];
  pack[2 * s] = xk.im[0];
  pack[6 * s - 1] = xnk.re[0];
  pack[6 * s] = xnk.im[0];
}

// The four arrays of the work area (real and imaginary parts of the two buffers) are spaced by
// N plus a few doubles: at a power-of-two spacing, the loads of one array and the stores of
// another map to the same cache sets and the same low address bits, which stalls the loads.
inline void WorkBuffers(double* work, int N, Split& a, Split& b) {
  a = {work, work + N + 16};
  b = {work + 2 * N + 40, work + 3 * N + 72};
}

// Runs the middle stages of the complex transform of N values, whose first stage has left its
// output in a; the stages ping-pong between the split buffers a and b. Returns the buffer that
// holds the input of the last stage.
template <class Ops>
Split MiddleStages(const FftPlan& plan, Split a, Split b) {
  int n = plan.complexLength / plan.radix[0], s = plan.radix[0];
  for (int i = 1; i < plan.stageCount; ++i) {
    if (plan.radix[i] == 4) {
      MiddleStage<Ops, 4>(a, b, n, s, plan.twiddles[i]);
    } else {
      MiddleStage<Ops, 8>(a, b, n, s, plan.twiddles[i]);
    }
    n /= plan.radix[i];
    s *= plan.radix[i];
    const Split t = a;
    a = b;
    b = t;
  }
  return a;
}

// kMiddleHalfZero: the samples L/4 .. 3L/4 - 1 are zeros and are not read (the first stage's
// inputs z(N/4 .. 3N/4 - 1)).
template <class Ops, bool kMiddleHalfZero = false>
void ForwardTransform(const FftPlan& plan, double* data) {
  const int N = plan.complexLength;
  Split a, b;
  WorkBuffers(plan.work, N, a, b);
  if (plan.radix[0] == 4) {
    FirstStage<Ops, 4, kMiddleHalfZero>(PairsInput<Ops>{data}, a, N, plan.twiddles[0]);
  } else {
    FirstStage<Ops, 8, kMiddleHalfZero>(PairsInput<Ops>{data}, a, N, plan.twiddles[0]);
  }
  const Split z = MiddleStages<Ops>(plan, a, b);
  LastStageSeparate<Ops>(z, data, N, plan.cosine, plan.sine);
}

// The inverse's input Z rebuilt from the spectrum in one pass, W bins at a time, into split
// arrays with real and imaginary parts exchanged. The last block ends at N/2, where cos(pi/2) is
// stored as 0; of its two stores of bin N/2 the partner's form, made last, is kept.
template <class Ops>
void RebuildPass(const FftPlan& plan, const double* pack, Split z) {
  typedef typename Ops::V V;
  constexpr int W = Ops::W;
  const int N = plan.complexLength, L = 2 * N;
  // In locals: the stores below could alias the plan's fields, which would be read again.
  const double *const cosine = plan.cosine, *const sine = plan.sine;
  const double hs = 1.0 / L;
  const V h = Ops::Splat(hs);
  // Bins k .. k+W-1 (k = 1 modulo W) and their partners, whose first is N - k - W + 1. With cos
  // and sin in the window order, zk lane l is Z(k + WindowOrder(l)), zn lane l is
  // Z(N - k - WindowOrder(l)).
  for (int k = 1; k <= N / 2 - W + 1; k += W) {
    const int partner = N - k - W + 1;
    V xr, xi, yr, yi;
    Ops::template LoadPairs<WindowLanes<Ops>>(pack + 2 * k - 1, xr, xi);
    Ops::template LoadPairs<PartnerLanes<Ops>>(pack + 2 * partner - 1, yr, yi);
    Cv<V> zk, zn;
    Rebuild(xr, xi, yr, yi, Ops::Load(cosine + k), Ops::Load(sine + k), h, zk, zn);
    Ops::Store(z.re + k, zk.re);
    Ops::Store(z.im + k, zk.im);
    Ops::Store(z.re + partner, Ops::template Permute<PartnerToBlock<Ops>>(zn.re));
    Ops::Store(z.im + partner, Ops::template Permute<PartnerToBlock<Ops>>(zn.im));
  }
  z.re[0] = hs * (pack[0] - pack[L - 1]);
  z.im[0] = hs * (pack[0] + pack[L - 1]);
}

// The inverse uses the same forward stages: with the real and imaginary arrays exchanged on the
// way in and out, a forward transform computes the unscaled inverse (swap(DFT(swap z)) = N IDFT z).
template <class Ops>
void InverseTransform(const FftPlan& plan, double* data) {
  const int N = plan.complexLength;
  Split a, b;
  WorkBuffers(plan.work, N, a, b);
  // Z into b (the first stage reads it and writes a; b is free again for the second stage).
  RebuildPass<Ops>(plan, data, b);
  if (plan.radix[0] == 4) {
    FirstStage<Ops, 4, false>(SplitInput<Ops>{b}, a, N, plan.twiddles[0]);
  } else {
    FirstStage<Ops, 8, false>(SplitInput<Ops>{b}, a, N, plan.twiddles[0]);
  }
  const Split z = MiddleStages<Ops>(plan, a, b);
  LastStageInterleaved<Ops, true>(z, data, N);
}

}  // namespace
