// Vector operations on Pack-layout spectra and per-bin arrays, shared by the engine.
// None allocates; all run in vectors (dsp/vector_ops_body.h: SSE2, or AVX2 as dsp/simd_level.h
// chooses), each value with the operations of the scalar rule.
#pragma once

// dst = a * b, the bin by bin complex products of two Pack spectra of length L (bins 0 and L/2
// are real products). dst may be a or b.
void MultiplyPack(const double* a, const double* b, double* dst, int L);

// power[k] = |X(k)|^2 for the L/2 + 1 bins of a Pack spectrum.
void PackPower(const double* spectrum, double* power, int L);

// y[i] = x[i] * window[i] for count values (a multiple of 4), in the same pass the largest |x[i]|:
// the largest of each of the four lanes i % 4 (std::max from the first value up), then of lanes 0
// and 1, of lanes 2 and 3 and of the two. y may be x.
double WindowAndPeak(const double* x, const double* window, double* y, int count);

// y[i] = scale x[i] limited to -limit .. limit (as std::clamp), or 0 where x[i] is not finite
// (x - x is 0 for a finite x and NaN otherwise); in the same pass over count values (a multiple
// of 4) w[i] = y[i] * window[i] and their largest |y[i]|, as WindowAndPeak. negativeZero tells
// whether a value of y is -0.
double ScaleWindowAndPeak(const double* x, double scale, double limit, const double* window,
                          int count, double* y, double* w, bool& negativeZero);

// The Pack spectrum of length L of a real spectrum G (L/2 + 1 bins), times weights where weights
// is not null: bin k's real part G(k) w(k), its imaginary part 0.
void RealPack(const double* G, const double* weights, int L, double* pack);

// The synthesis overlap-add of a frame y of 2N values: out[i] = scale (y[i] window[i] + tail[i]),
// then tail[i] = y[N + i] window[N + i], for i < N. out is none of the others.
void OverlapAdd(const double* y, const double* window, double scale, int N, double* tail,
                double* out);
