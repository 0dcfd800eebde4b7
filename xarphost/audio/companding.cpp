/*
 * Converts single samples between 16-bit linear and the logarithmic codes by integer arithmetic,
 * without tables or shared state. A code packs a sign bit, a 3-bit segment that sets the step size
 * and a 4-bit step within it. Decoders return the middle of the step.
 */
#include "xarphost/audio/companding.h"

namespace {

// u-law adds this bias before it takes the segment, so that each segment's steps are even.
constexpr int kMuLawBias = 0x84;
// With the bias added this is 32767, so bit 14 is the highest that can be set.
constexpr int kMuLawClip = 32635;

}  // namespace

int16_t MuLawToLinear(uint8_t code) {
  const int inverted = ~code & 0xFF;
  const int segment = (inverted >> 4) & 7;
  const int magnitude = ((((inverted & 0x0F) << 3) + kMuLawBias) << segment) - kMuLawBias;
  return static_cast<int16_t>((inverted & 0x80) != 0 ? -magnitude : magnitude);
}

uint8_t LinearToMuLaw(int16_t sample) {
  int value = sample;
  const int sign = value < 0 ? 0x80 : 0;
  if (value < 0) value = -value;
  if (value > kMuLawClip) value = kMuLawClip;
  value += kMuLawBias;
  int segment = 7;
  // Finds the highest set bit: 1000 becomes 1132 with the bias, bit 10, so segment 3, mantissa 1
  // and code 0xCE, which decodes to 988.
  for (int mask = 0x4000; (value & mask) == 0 && segment > 0; mask >>= 1) --segment;
  const int mantissa = (value >> (segment + 3)) & 0x0F;
  return static_cast<uint8_t>(~(sign | (segment << 4) | mantissa) & 0xFF);
}

int16_t ALawToLinear(uint8_t code) {
  const int toggled = code ^ 0x55;
  const int segment = (toggled >> 4) & 7;
  int magnitude = (toggled & 0x0F) << 4;
  // Half a step, plus the leading bit from segment 1 up.
  magnitude += segment == 0 ? 8 : 0x108;
  if (segment > 1) magnitude <<= segment - 1;
  return static_cast<int16_t>((toggled & 0x80) != 0 ? magnitude : -magnitude);
}

uint8_t LinearToALaw(int16_t sample) {
  // A-law codes 13 bits; the sign bit set means positive.
  int value = sample >> 3;
  int mask = 0xD5;
  if (value < 0) {
    mask = 0x55;
    // Maps -1 to 0 and -4096 to 4095, which still fits segment 7.
    value = -value - 1;
  }
  int segment = 0;
  while (segment < 8 && value >= (0x20 << segment)) ++segment;
  if (segment >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  const int mantissa = segment < 2 ? (value >> 1) & 0x0F : (value >> segment) & 0x0F;
  return static_cast<uint8_t>(((segment << 4) | mantissa) ^ mask);
}
