// The real transform of length L = 2N is computed through a complex transform of length N on
// z(n) = x(2n) + j x(2n+1), followed by the twiddle step that separates the spectra of the even
// and odd samples. The complex transform is a Stockham autosort FFT (no bit reversal): one radix-2
// stage when log2(N) is odd, then radix-4 stages. It works on split arrays (real parts, then
// imaginary parts) that ping-pong between the two halves of the work area, so that every loop
// runs over contiguous doubles two at a time (SSE2 registers).
#include "dsp/real_fft.h"

#include <cmath>
#include <cstring>

namespace {

typedef double v2d __attribute__((vector_size(16)));
typedef long long v2i __attribute__((vector_size(16)));

inline v2d Load(const double* p) {
  v2d v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(double* p, v2d v) {
  std::memcpy(p, &v, sizeof v);
}
inline v2d Splat(double x) {
  return v2d{x, x};
}
// Lanes (a0, b0) and (a1, b1).
inline v2d Low(v2d a, v2d b) {
  return __builtin_shuffle(a, b, v2i{0, 2});
}
inline v2d High(v2d a, v2d b) {
  return __builtin_shuffle(a, b, v2i{1, 3});
}
// Lanes swapped.
inline v2d Swap(v2d a) {
  return __builtin_shuffle(a, v2i{1, 0});
}

constexpr double kPi = 3.141592653589793;

// A complex vector of two values in split form.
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
// a - j b (forward) or a + j b (inverse).
template <bool kInverse>
inline Cv MinusJ(Cv a, Cv b) {
  if (kInverse) return {a.re - b.im, a.im + b.re};
  return {a.re + b.im, a.im - b.re};
}
template <bool kInverse>
inline Cv PlusJ(Cv a, Cv b) {
  return MinusJ<!kInverse>(a, b);
}

// The 4-point butterfly: outputs before their twiddles.
template <bool kInverse>
inline void Butterfly4(Cv a, Cv b, Cv c, Cv d, Cv& y0, Cv& y1, Cv& y2, Cv& y3) {
  const Cv apc = a + c, amc = a - c, bpd = b + d, bmd = b - d;
  y0 = apc + bpd;
  y1 = MinusJ<kInverse>(amc, bmd);
  y2 = apc - bpd;
  y3 = PlusJ<kInverse>(amc, bmd);
}

// Split buffers of N complex values.
struct Split {
  double* re;
  double* im;
};

// Reads lanes m and m+1 of the input of the first stage: interleaved pairs or split arrays.
template <bool kInterleaved>
inline Cv LoadInput(const double* x, int N, int m) {
  if (kInterleaved) {
    const v2d v0 = Load(x + 2 * m), v1 = Load(x + 2 * m + 2);
    return {Low(v0, v1), High(v0, v1)};
  }
  return {Load(x + m), Load(x + N + m)};
}

template <bool kInverse>
inline void LoadTwiddle(const double* tw, int count, int j, int p, v2d& wr, v2d& wi) {
  wr = Load(tw + 2 * j * count + p);
  wi = Load(tw + (2 * j + 1) * count + p);
  if (kInverse) wi = -wi;
}

// First stage, radix 2 (stride s = 1, length N): vectorised over p, the outputs 2p and 2p+1
// transposed into place.
template <bool kInverse, bool kInterleaved>
void FirstRadix2(const double* x, Split y, int N, const double* tw) {
  const int m = N / 2;
  for (int p = 0; p < m; p += 2) {
    const Cv a = LoadInput<kInterleaved>(x, N, p), b = LoadInput<kInterleaved>(x, N, p + m);
    v2d wr, wi;
    LoadTwiddle<kInverse>(tw, m, 0, p, wr, wi);
    const Cv y0 = a + b, y1 = Mul(a - b, wr, wi);
    Store(y.re + 2 * p, Low(y0.re, y1.re));
    Store(y.re + 2 * p + 2, High(y0.re, y1.re));
    Store(y.im + 2 * p, Low(y0.im, y1.im));
    Store(y.im + 2 * p + 2, High(y0.im, y1.im));
  }
}

// First stage, radix 4 (stride s = 1, length N): vectorised over p.
template <bool kInverse, bool kInterleaved>
void FirstRadix4(const double* x, Split y, int N, const double* tw) {
  const int n1 = N / 4;
  for (int p = 0; p < n1; p += 2) {
    const Cv a = LoadInput<kInterleaved>(x, N, p), b = LoadInput<kInterleaved>(x, N, p + n1),
             c = LoadInput<kInterleaved>(x, N, p + 2 * n1),
             d = LoadInput<kInterleaved>(x, N, p + 3 * n1);
    Cv y0, y1, y2, y3;
    Butterfly4<kInverse>(a, b, c, d, y0, y1, y2, y3);
    v2d wr, wi;
    LoadTwiddle<kInverse>(tw, n1, 0, p, wr, wi);
    y1 = Mul(y1, wr, wi);
    LoadTwiddle<kInverse>(tw, n1, 1, p, wr, wi);
    y2 = Mul(y2, wr, wi);
    LoadTwiddle<kInverse>(tw, n1, 2, p, wr, wi);
    y3 = Mul(y3, wr, wi);
    double* r = y.re + 4 * p;
    double* i = y.im + 4 * p;
    Store(r, Low(y0.re, y1.re));
    Store(r + 2, Low(y2.re, y3.re));
    Store(r + 4, High(y0.re, y1.re));
    Store(r + 6, High(y2.re, y3.re));
    Store(i, Low(y0.im, y1.im));
    Store(i + 2, Low(y2.im, y3.im));
    Store(i + 4, High(y0.im, y1.im));
    Store(i + 6, High(y2.im, y3.im));
  }
}

// A later radix-4 stage of length n and stride s >= 2: vectorised over q.
template <bool kInverse>
void Radix4(Split x, Split y, int n, int s, const double* tw) {
  const int n1 = n / 4;
  for (int p = 0; p < n1; ++p) {
    const int in = s * p, out = 4 * s * p, step = s * n1;
    const double* ar = x.re + in;
    const double* ai = x.im + in;
    double* yr = y.re + out;
    double* yi = y.im + out;
    if (p == 0) {  // all twiddles are 1
      for (int q = 0; q < s; q += 2) {
        const Cv a{Load(ar + q), Load(ai + q)}, b{Load(ar + step + q), Load(ai + step + q)},
            c{Load(ar + 2 * step + q), Load(ai + 2 * step + q)},
            d{Load(ar + 3 * step + q), Load(ai + 3 * step + q)};
        Cv y0, y1, y2, y3;
        Butterfly4<kInverse>(a, b, c, d, y0, y1, y2, y3);
        Store(yr + q, y0.re), Store(yi + q, y0.im);
        Store(yr + s + q, y1.re), Store(yi + s + q, y1.im);
        Store(yr + 2 * s + q, y2.re), Store(yi + 2 * s + q, y2.im);
        Store(yr + 3 * s + q, y3.re), Store(yi + 3 * s + q, y3.im);
      }
      continue;
    }
    const double sign = kInverse ? -1.0 : 1.0;
    const v2d w1r = Splat(tw[p]), w1i = Splat(sign * tw[n1 + p]);
    const v2d w2r = Splat(tw[2 * n1 + p]), w2i = Splat(sign * tw[3 * n1 + p]);
    const v2d w3r = Splat(tw[4 * n1 + p]), w3i = Splat(sign * tw[5 * n1 + p]);
    for (int q = 0; q < s; q += 2) {
      const Cv a{Load(ar + q), Load(ai + q)}, b{Load(ar + step + q), Load(ai + step + q)},
          c{Load(ar + 2 * step + q), Load(ai + 2 * step + q)},
          d{Load(ar + 3 * step + q), Load(ai + 3 * step + q)};
      Cv y0, y1, y2, y3;
      Butterfly4<kInverse>(a, b, c, d, y0, y1, y2, y3);
      y1 = Mul(y1, w1r, w1i);
      y2 = Mul(y2, w2r, w2i);
      y3 = Mul(y3, w3r, w3i);
      Store(yr + q, y0.re), Store(yi + q, y0.im);
      Store(yr + s + q, y1.re), Store(yi + s + q, y1.im);
      Store(yr + 2 * s + q, y2.re), Store(yi + 2 * s + q, y2.im);
      Store(yr + 3 * s + q, y3.re), Store(yi + 3 * s + q, y3.im);
    }
  }
}

// Twiddle doubles of the stages for a complex length N, in execution order.
int TwiddleCount(int N, bool radix2First) {
  int count = 0, n = N;
  if (radix2First) {
    count += N;  // cos and sin for p < N/2
    n /= 2;
  }
  for (; n >= 4; n /= 4) count += 6 * (n / 4);
  return count;
}

// The last stage (length 4, stride N/4, all twiddles 1), writing split arrays or interleaved
// pairs.
template <bool kInverse, bool kInterleaved>
void LastRadix4(Split x, double* yr, double* yi, int N) {
  const int s = N / 4;
  for (int q = 0; q < s; q += 2) {
    const Cv a{Load(x.re + q), Load(x.im + q)}, b{Load(x.re + s + q), Load(x.im + s + q)},
        c{Load(x.re + 2 * s + q), Load(x.im + 2 * s + q)},
        d{Load(x.re + 3 * s + q), Load(x.im + 3 * s + q)};
    Cv y[4];
    Butterfly4<kInverse>(a, b, c, d, y[0], y[1], y[2], y[3]);
    for (int k = 0; k < 4; ++k) {
      const int m = k * s + q;
      if (kInterleaved) {
        Store(yr + 2 * m, Low(y[k].re, y[k].im));
        Store(yr + 2 * m + 2, High(y[k].re, y[k].im));
      } else {
        Store(yr + m, y[k].re);
        Store(yi + m, y[k].im);
      }
    }
  }
}

// Runs the complex transform of N values. The first stage reads x (interleaved pairs or split
// arrays); the stages ping-pong between the split buffers a and b; the last stage writes out
// (interleaved pairs into out, or split arrays into the buffer returned).
template <bool kInverse, bool kInterleavedIn, bool kInterleavedOut>
Split ComplexFft(const double* x, Split a, Split b, double* out, int N, bool radix2First,
                 const double* tw) {
  int n = N, s = 1;
  if (radix2First) {
    FirstRadix2<kInverse, kInterleavedIn>(x, a, N, tw);
    tw += N;
    n /= 2;
    s = 2;
  } else {
    FirstRadix4<kInverse, kInterleavedIn>(x, a, N, tw);
    tw += 6 * (N / 4);
    n /= 4;
    s = 4;
  }
  for (; n > 4; n /= 4, s *= 4) {
    Radix4<kInverse>(a, b, n, s, tw);
    tw += 6 * (n / 4);
    const Split t = a;
    a = b;
    b = t;
  }
  if (kInterleavedOut) {
    LastRadix4<kInverse, true>(a, out, nullptr, N);
    return a;
  }
  LastRadix4<kInverse, false>(a, b.re, b.im, N);
  return b;
}

}  // namespace

bool RealFft::Init(int order) {
  Release();
  if (order < 5 || order > 15) return false;
  const int L = 1 << order, N = L / 2;
  const bool radix2First = (order - 1) % 2 == 1;
  twiddles_.assign(TwiddleCount(N, radix2First) + 2 * (N / 2 + 1), 0.0);
  work_.assign(2 * L, 0.0);
  // Stage twiddles W_n^p = e^(-j 2 pi p / n), as a cos array and a (-sin) array per power.
  double* tw = twiddles_.data();
  int n = N;
  if (radix2First) {
    for (int p = 0; p < N / 2; ++p) {
      tw[p] = std::cos(2.0 * kPi * p / N);
      tw[N / 2 + p] = -std::sin(2.0 * kPi * p / N);
    }
    tw += N;
    n /= 2;
  }
  for (; n >= 4; n /= 4) {
    const int n1 = n / 4;
    for (int j = 1; j <= 3; ++j) {
      for (int p = 0; p < n1; ++p) {
        const double angle = 2.0 * kPi * (static_cast<double>(j * p) / n);
        tw[(2 * j - 2) * n1 + p] = std::cos(angle);
        tw[(2 * j - 1) * n1 + p] = -std::sin(angle);
      }
    }
    tw += 6 * n1;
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
  const Split a{work_.data(), work_.data() + N}, b{work_.data() + L, work_.data() + L + N};
  const Split z =
      ComplexFft<false, true, false>(data, a, b, nullptr, N, radix2First, twiddles_.data());

  // Separate the even and odd spectra: with Z(k) = a + jb and Z(N-k) = c + jd,
  // E = (Z(k) + conj Z(N-k)) / 2, O = (Z(k) - conj Z(N-k)) / 2j, X(k) = E + W^k O and
  // X(N-k) = conj(E - W^k O), W = e^(-j pi / N).
  // Two bins k, k+1 at a time (with their partners N-k, N-k-1); the last pair ends at N/2,
  // where the formulas give conj Z(N/2) because cos(pi/2) is stored as 0.
  const double* cosine = twiddles_.data() + TwiddleCount(N, radix2First);
  const double* sine = cosine + N / 2 + 1;
  const v2d half = Splat(0.5);
  for (int k = 1; k < N / 2; k += 2) {
    const v2d a0 = Load(z.re + k), b0 = Load(z.im + k);
    const v2d c0 = Swap(Load(z.re + N - k - 1)), d0 = Swap(Load(z.im + N - k - 1));
    const v2d er = half * (a0 + c0), ei = half * (b0 - d0);
    const v2d orr = half * (b0 + d0), oi = half * (c0 - a0);
    const v2d cs = Load(cosine + k), sn = Load(sine + k);
    const v2d tr = cs * orr + sn * oi, ti = cs * oi - sn * orr;
    const v2d xr = er + tr, xi = ei + ti, yr = er - tr, yi = ti - ei;
    Store(data + 2 * k - 1, Low(xr, xi));
    Store(data + 2 * k + 1, High(xr, xi));
    Store(data + 2 * (N - k) - 1, Low(yr, yi));
    Store(data + 2 * (N - k) - 3, High(yr, yi));
  }
  const double z0r = z.re[0], z0i = z.im[0];
  data[0] = z0r + z0i;
  data[L - 1] = z0r - z0i;
}

void RealFft::Inverse(double* data) {
  if (length_ == 0) return;
  const int L = length_, N = L / 2;
  const bool radix2First = (order_ - 1) % 2 == 1;
  const Split a{work_.data(), work_.data() + N}, b{work_.data() + L, work_.data() + L + N};

  // Rebuild Z(k) = E + j O from X(k) and X(N-k), with the 1/L scaling folded in: the complex
  // transform below is unscaled and z = x(2n) + j x(2n+1) needs 1/N, E and O carry 1/2 each.
  const double h = 1.0 / L;
  const double* cosine = twiddles_.data() + TwiddleCount(N, radix2First);
  const double* sine = cosine + N / 2 + 1;
  const v2d hv = Splat(h);
  for (int k = 1; k < N / 2; k += 2) {
    const v2d u0 = Load(data + 2 * k - 1), u1 = Load(data + 2 * k + 1);
    const v2d w0 = Load(data + 2 * (N - k) - 1), w1 = Load(data + 2 * (N - k) - 3);
    const v2d xr = Low(u0, u1), xi = High(u0, u1), yr = Low(w0, w1), yi = High(w0, w1);
    const v2d er = hv * (xr + yr), ei = hv * (xi - yi);
    const v2d tr = hv * (xr - yr), ti = hv * (xi + yi);
    const v2d cs = Load(cosine + k), sn = Load(sine + k);
    const v2d orr = cs * tr - sn * ti, oi = cs * ti + sn * tr;
    Store(b.re + k, er - oi);
    Store(b.im + k, ei + orr);
    Store(b.re + N - k - 1, Swap(er + oi));
    Store(b.im + N - k - 1, Swap(orr - ei));
  }
  b.re[0] = h * (data[0] + data[L - 1]);
  b.im[0] = h * (data[0] - data[L - 1]);

  // Z is in b; the first stage moves it into a.
  ComplexFft<true, false, true>(b.re, a, b, data, N, radix2First, twiddles_.data());
}
