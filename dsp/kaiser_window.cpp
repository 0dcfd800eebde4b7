#include "dsp/kaiser_window.h"

#include <cmath>

#include "dsp/simd_level.h"

namespace kaiser_avx2 {
void BesselI0Four(const double* x, double* out);
}  // namespace kaiser_avx2

namespace {

constexpr double kPi = 3.141592653589793;

// Decided while the library loads, like the level itself.
const bool kAvx2 = ActiveSimdLevel() == SimdLevel::kAvx2;

// Beyond this argument the power series is close to overflowing a double (I0 overflows near
// 713.98); the logarithm switches to the asymptotic expansion there.
constexpr double kSeriesLimit = 700.0;

// ln I0(x), finite for every finite x. Above kSeriesLimit it uses
// I0(x) = e^x / sqrt(2 pi x) * (1 + 1/(8x) + 9/(2! (8x)^2) + 225/(3! (8x)^3) + ...),
// whose terms fall below double precision long before the expansion starts to diverge.
double LogBesselI0(double x) {
  x = std::fabs(x);  // I0 is even
  if (x <= kSeriesLimit) return std::log(BesselI0(x));
  double term = 1.0, sum = 1.0;
  for (int k = 1; term > 1e-17 * sum; ++k) {
    term *= (2.0 * k - 1.0) * (2.0 * k - 1.0) / (8.0 * k * x);
    sum += term;
  }
  return x - 0.5 * (std::log(2.0 * kPi) + std::log(x)) + std::log(sum);
}

}  // namespace

double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  int k = 1;
  do {
    const double ratio = x / (2.0 * k);
    term *= ratio * ratio;
    sum += term;
    ++k;
  } while (term > kBesselTolerance * sum);
  return sum;
}

void ApplyKaiserWindow(double* values, int M, double beta) {
  if (M <= 0) return;
  const double d = BesselI0(beta);
  if (std::isfinite(d)) {
    const auto argument = [beta, M](int i) {
      const double t = 2.0 * i / M - 1.0;
      return beta * std::sqrt(1.0 - t * t);
    };
    // Samples i and M - i mirror each other; where their arguments come out equal (always for
    // a power-of-two M, whose t are exact), the series is summed once for both.
    const auto apply = [&](int i, double z, double bessel) {
      values[i] = values[i] * bessel / d;
      const int mirror = M - i;
      if (mirror == i) return;
      const double mirrorZ = argument(mirror);
      values[mirror] = values[mirror] * (mirrorZ == z ? bessel : BesselI0(mirrorZ)) / d;
    };
    values[0] = values[0] * BesselI0(argument(0)) / d;
    int i = 1;
    if (kAvx2) {
      // Four neighbours at a time, whose series are about as long.
      for (; 2 * (i + 3) <= M; i += 4) {
        const double z[4] = {argument(i), argument(i + 1), argument(i + 2), argument(i + 3)};
        double bessel[4];
        kaiser_avx2::BesselI0Four(z, bessel);
        for (int lane = 0; lane < 4; ++lane) apply(i + lane, z[lane], bessel[lane]);
      }
    }
    for (; 2 * i <= M; ++i) {
      const double z = argument(i);
      apply(i, z, BesselI0(z));
    }
    return;
  }
  // I0(beta) overflows: form each ratio I0(z) / I0(beta) from logarithms so the window stays
  // finite (its tails underflow to 0). An infinite beta leaves only the centre sample.
  const double logD = std::isinf(beta) ? 0.0 : LogBesselI0(beta);
  for (int i = 0; i < M; ++i) {
    const double t = 2.0 * i / M - 1.0;
    double factor;
    if (t == 0.0) {
      factor = 1.0;
    } else if (std::isinf(beta)) {
      factor = 0.0;
    } else {
      factor = std::exp(LogBesselI0(beta * std::sqrt(1.0 - t * t)) - logD);
    }
    values[i] *= factor;
  }
}
