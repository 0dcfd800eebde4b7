// The circle's angles pi * (m / M) are the tables' own forms rounded the same way: a stage
// twiddle's 2 pi (j p / n) and the real step's (pi k) / N, so its cosines and sines have the bits
// that each table computed before it shared them.
#include "dsp/unit_circle.h"

#include <cmath>

#include "gtest/gtest.h"

namespace {

constexpr double kPi = 3.141592653589793;

TEST(UnitCircle, AnglesHaveTheBitsOfTheTablesOwnForms) {
  for (int N = 16; N <= 16384; N *= 4) {
    UnitCircle circle(N);
    double c = 0.0, s = 0.0;
    for (int n = N; n >= 4; n /= 8) {
      for (int p = 0; p < n / 8; ++p) {
        for (int j = 1; j < 8; ++j) {
          const double angle = 2.0 * kPi * (static_cast<double>(j * p) / n);
          circle.At(2 * j * p, n, c, s);
          ASSERT_EQ(std::cos(angle), c) << N << " " << n << " " << j * p;
          ASSERT_EQ(std::sin(angle), s) << N << " " << n << " " << j * p;
        }
      }
    }
    for (int k = 0; k < N / 2; ++k) {
      circle.At(k, N, c, s);
      ASSERT_EQ(std::cos(kPi * k / N), c) << N << " " << k;
      ASSERT_EQ(std::sin(kPi * k / N), s) << N << " " << k;
    }
  }
}

}  // namespace
