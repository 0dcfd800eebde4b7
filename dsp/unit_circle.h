// The cosines and sines that the transforms' tables take, each computed once however many
// tables take it: a real FFT's stage twiddles e^(-j 2 pi j p / n) and its real-transform step's
// angles pi k / N, and the zero-phase inverse's pi i / N and its half-length FFT's, all of the
// form pi m / M for a power of two M. The angle is formed as pi * (m / M), one rounding of the
// same real number as the tables' own forms 2 pi (j p / n) and (pi k) / N give (the fractions
// and the scalings by powers of two are exact), so every value has the bits it had when each
// table computed its own.
//
// Set-up only: it allocates; one object serves one thread.
#pragma once

#include <vector>

class UnitCircle {
 public:
  // Angles pi m / M for m = 0 .. 2M - 1 and every M that divides `steps` (a power of two).
  explicit UnitCircle(int steps);
  // cos and sin of pi m / M, m / M < 2.
  void At(int m, int M, double& cosine, double& sine);

 private:
  int steps_;
  std::vector<double> cosine_, sine_;  // NaN where not yet computed
};
