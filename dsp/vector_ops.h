// Vector operations on Pack-layout spectra and per-bin arrays, shared by the engine.
// Plain loops that the compiler vectorises; none allocates.
#pragma once

// dst = (a * b) * c, bin by bin complex products of three Pack spectra of length L (bins 0 and
// L/2 are real products), in one pass. dst may be a, b or c.
void MultiplyPack(const double* a, const double* b, const double* c, double* dst, int L);

// power[k] = |X(k)|^2 for the L/2 + 1 bins of a Pack spectrum.
void PackPower(const double* spectrum, double* power, int L);
