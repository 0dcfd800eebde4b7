// Vector operations on Pack-layout spectra and per-bin arrays, shared by the engine.
// Plain loops that the compiler vectorises; none allocates.
#pragma once

// dst = a * b, bin by bin complex products of two Pack spectra of length L (bins 0 and L/2 are
// real products). dst may be a or b.
void MultiplyPack(const double* a, const double* b, double* dst, int L);

// dst = (a * b) * c for three Pack spectra, in one pass: the same products as two calls of the
// above. dst may be a, b or c.
void MultiplyPack(const double* a, const double* b, const double* c, double* dst, int L);

// power[k] = |X(k)|^2 for the L/2 + 1 bins of a Pack spectrum.
void PackPower(const double* spectrum, double* power, int L);

// Sum of count doubles, lowest index first.
double Sum(const double* values, int count);
