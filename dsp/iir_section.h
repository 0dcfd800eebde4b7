// One second-order IIR section with a delay line that persists between blocks.
// Real-time safe: no member allocates. Not thread safe; each channel owns its own sections.
#pragma once

// Taps of (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2), before normalisation.
struct SectionTaps {
  double b0, b1, b2, a0, a1, a2;
};

constexpr SectionTaps kIdentityTaps{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

class IirSection {
 public:
  // A new section is the identity with a zero delay line.
  IirSection() = default;

  // Loads taps divided by a0; the delay line is kept.
  void SetTaps(const SectionTaps& taps);
  // Zeroes the delay line; the taps are kept.
  void ClearDelay() { d0_ = d1_ = 0.0; }
  // Filters count samples in place, transposed direct form II.
  void Filter(double* samples, int count);

  // The identity with an empty delay line (the state a 0 dB shelving section settles in).
  bool IdentityAtRest() const;
  // Whether such a section gives every one of count samples back unchanged, bit for bit, and
  // ends with an empty delay line: all finite and none -0. For a chain of sections at rest one
  // test of the block serves them all (ClearDelay then gives each the delay line Filter would).
  static bool PassesIdentityUnchanged(const double* samples, int count);

  // Normalised taps and delay line, for inspection.
  double b0() const { return b0_; }
  double b1() const { return b1_; }
  double b2() const { return b2_; }
  double a1() const { return a1_; }
  double a2() const { return a2_; }
  double d0() const { return d0_; }
  double d1() const { return d1_; }

 private:
  double b0_ = 1.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
  double d0_ = 0.0, d1_ = 0.0;
};
