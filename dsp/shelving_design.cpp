#include "dsp/shelving_design.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

struct Prototype {
  int sectionCount;  // 0 when the order is outside 1..kMaxShelfOrder
  bool done;         // true when the taps are already final (no sample rate, or 0 dB)
  double corner;     // the corner frequency used for the design
};

// The part common to both shelves: writes the low-shelving prototype taps of every section.
Prototype DesignPrototype(double frequency, double gainDb, int order, int fs,
                          SectionTaps taps[kMaxShelfSections]) {
  Prototype result{0, true, frequency};
  if (order < 1 || order > kMaxShelfOrder) return result;  // would overrun taps[]
  const int S = order / 2 + order % 2;
  const bool oddOrder = order % 2 == 1;
  result.sectionCount = S;

  // Without a sample rate the filter outputs silence.
  if (fs <= 0) {
    for (int i = 0; i < S; ++i) taps[i] = SectionTaps{0.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    return result;
  }
  // Gain 0 dB: the identity.
  const double G = std::pow(10.0, gainDb / 20.0);
  if (G == 1.0) {
    for (int i = 0; i < S; ++i) taps[i] = kIdentityTaps;
    return result;
  }
  // The controls keep the corner at most fs/2 - 1 Hz. A corner of fs/2 or above (the default
  // fs/2 of low rates, or a corner set at another rate) is held there too: at fs/2 tan() is
  // unbounded and the high shelf's mapped taps cancel to a0 = 0.
  const double limit = std::fmax(0.5 * fs - 1.0, 0.25 * fs);
  const double F = frequency < limit ? frequency : limit;
  result.corner = F;
  result.done = false;

  // The gain share of one pole and the prewarped corner.
  const double V = std::pow(G, 1.0 / order);
  const double K = std::tan(kPi * F / fs);
  const double VK = V * K;
  for (int i = 0; i < S; ++i) {
    if (oddOrder && i == S - 1) {
      // A first-order last section: (s + V) / (s + 1).
      taps[i] = SectionTaps{VK + 1.0, VK - 1.0, 0.0, K + 1.0, K - 1.0, 0.0};
    } else {
      // The Butterworth pole angle and the section (s^2 + 2cVs + V^2) / (s^2 + 2cs + 1).
      const double c = std::cos((0.5 - (2.0 * (i + 1) - 1.0) / (2.0 * order)) * kPi);
      taps[i] = SectionTaps{
          VK * VK + 2.0 * c * VK + 1.0, 2.0 * VK * VK - 2.0, VK * VK - 2.0 * c * VK + 1.0,
          K * K + 2.0 * c * K + 1.0,    2.0 * K * K - 2.0,   K * K - 2.0 * c * K + 1.0};
    }
  }
  return result;
}

// Whether the normalised section is finite and stable (both poles inside the unit circle).
bool StableSection(const SectionTaps& t) {
  const double a1 = t.a1 / t.a0, a2 = t.a2 / t.a0;
  const double b0 = t.b0 / t.a0, b1 = t.b1 / t.a0, b2 = t.b2 / t.a0;
  if (!std::isfinite(a1) || !std::isfinite(a2) || !std::isfinite(b0) || !std::isfinite(b1) ||
      !std::isfinite(b2)) {
    return false;
  }
  return std::fabs(a2) < 1.0 && std::fabs(a1) < 1.0 + a2;
}

// The all-pass substitution z^-1 -> -(z^-1 - T) / (1 - T z^-1) on one polynomial.
void MapToHighShelf(double& p0, double& p1, double& p2, double T) {
  const double q0 = p0 + p1 * T + p2 * T * T;
  const double q1 = -2.0 * T * p0 - p1 - p1 * T * T - 2.0 * T * p2;
  const double q2 = p2 + p1 * T + p0 * T * T;
  p0 = q0;
  p1 = q1;
  p2 = q2;
}

}  // namespace

int DesignLowShelf(double frequency, double gainDb, int order, int fs,
                   SectionTaps taps[kMaxShelfSections]) {
  return DesignPrototype(frequency, gainDb, order, fs, taps).sectionCount;
}

int DesignHighShelf(double frequency, double gainDb, int order, int fs,
                    SectionTaps taps[kMaxShelfSections]) {
  const Prototype prototype = DesignPrototype(frequency, gainDb, order, fs, taps);
  if (prototype.done) return prototype.sectionCount;
  const double T = std::cos(2.0 * kPi * prototype.corner / fs);
  // A corner within a hair of 0 Hz (a few hertz at sample rates far above the audio ones) maps
  // the denominator to 0 within double precision: the section would be infinite or unstable.
  // It is then the gain the shelf tends to there, the same at every frequency: V^2 for a
  // second-order section, V for the first-order one.
  const double V = std::pow(std::pow(10.0, gainDb / 20.0), 1.0 / order);
  for (int i = 0; i < prototype.sectionCount; ++i) {
    MapToHighShelf(taps[i].b0, taps[i].b1, taps[i].b2, T);
    MapToHighShelf(taps[i].a0, taps[i].a1, taps[i].a2, T);
    if (!StableSection(taps[i])) {
      const bool firstOrder = order % 2 == 1 && i == prototype.sectionCount - 1;
      taps[i] = SectionTaps{firstOrder ? V : V * V, 0.0, 0.0, 1.0, 0.0, 0.0};
    }
  }
  return prototype.sectionCount;
}
