// The fuzz input read front to back: each value takes the fewest whole bytes that cover its
// range (little-endian), and an exhausted input reads as zeros. Reading in one direction keeps
// the seed files easy to write (fuzz/make_seeds.py writes them with the same rules).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t remaining_bytes() const { return size_ - position_; }

  // A value in min..max: the bytes, taken as an unsigned number, modulo the number of values.
  template <typename T>
  T ConsumeIntegralInRange(T min, T max) {
    static_assert(std::is_integral<T>::value, "integers only");
    using U = typename std::make_unsigned<T>::type;
    const uint64_t range = static_cast<uint64_t>(static_cast<U>(max) - static_cast<U>(min));
    uint64_t raw = 0;
    for (int shift = 0; shift < 64 && (range >> shift) != 0; shift += 8) {
      raw |= static_cast<uint64_t>(NextByte()) << shift;
    }
    if (range != std::numeric_limits<uint64_t>::max()) raw %= range + 1;
    return static_cast<T>(static_cast<U>(static_cast<U>(min) + static_cast<U>(raw)));
  }

  template <typename T>
  T ConsumeIntegral() {
    return ConsumeIntegralInRange<T>(std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
  }

  bool ConsumeBool() { return (NextByte() & 1) != 0; }

  // min + (max - min) * p, with p from 4 bytes in 0..1.
  double ConsumeFloatingPointInRange(double min, double max) {
    const double p = ConsumeIntegral<uint32_t>() / 4294967295.0;
    return min + (max - min) * p;
  }

  // Eight raw bytes as a double (zeros past the end).
  double ConsumeRawDouble() {
    uint8_t bytes[8];
    for (uint8_t& byte : bytes) byte = NextByte();
    double x;
    std::memcpy(&x, bytes, sizeof x);
    return x;
  }

  // Up to n bytes, fewer at the end of the input.
  std::vector<uint8_t> ConsumeBytes(size_t n) {
    if (n > remaining_bytes()) n = remaining_bytes();
    std::vector<uint8_t> bytes(data_ + position_, data_ + position_ + n);
    position_ += n;
    return bytes;
  }

 private:
  uint8_t NextByte() { return position_ < size_ ? data_[position_++] : 0; }

  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};
