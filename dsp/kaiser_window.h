// The Kaiser window that tapers every channel's impulse response.
#pragma once

// I0(x), the modified Bessel function of the first kind of order zero, by its power series,
// which stops at the first term that is not above kBesselTolerance of the sum.
constexpr double kBesselTolerance = 1e-9;
double BesselI0(double x);

// Multiplies values[0..M-1] in place by the periodic Kaiser window of length M with parameter
// beta (centre at M/2, where the factor is 1). M <= 0 changes nothing. Beyond beta ~714, where
// I0(beta) overflows a double, the ratios I0(z) / I0(beta) are formed from logarithms, so the
// window stays finite (an infinite beta leaves only the centre sample).
void ApplyKaiserWindow(double* values, int M, double beta);
