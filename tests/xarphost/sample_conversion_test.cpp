// Sample conversion: integer words round to nearest (halves upwards) and clip, NaN becomes the
// minimum, every word reads back as itself, and float samples round to the nearest float.
#include "xarphost/audio/sample_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct IntegerFormat {
  SampleFormat format;
  double scale;  // 2^(bits - 1)
};
const IntegerFormat kIntegerFormats[] = {{SampleFormat::Pcm16, 32768.0},
                                         {SampleFormat::Pcm24, 8388608.0},
                                         {SampleFormat::Pcm32, 2147483648.0}};

// The words of the samples as the file holds them, sign-extended: all in one call (the
// vectorised loops), checked against each sample alone (the loops for the last few).
std::vector<int64_t> Encode(SampleFormat format, const std::vector<double>& values) {
  const size_t size = static_cast<size_t>(BytesPerSample(format));
  std::vector<uint8_t> bytes(values.size() * size);
  EncodeSamples(format, values.data(), values.size(), bytes.data());
  std::vector<int64_t> words;
  for (size_t i = 0; i < values.size(); ++i) {
    uint8_t alone[4] = {};
    EncodeSamples(format, &values[i], 1, alone);
    EXPECT_EQ(std::memcmp(alone, &bytes[i * size], size), 0) << values[i];
    uint32_t word = 0;
    for (size_t b = 0; b < size; ++b) word |= static_cast<uint32_t>(bytes[i * size + b]) << (8 * b);
    const uint32_t sign = 1u << (8 * size - 1);
    words.push_back(static_cast<int64_t>(word & (sign - 1)) - static_cast<int64_t>(word & sign));
  }
  return words;
}

// The rule, written plainly.
int64_t Expected(double value, double scale) {
  const double rounded = std::floor(value * scale + 0.5);
  if (!(rounded >= -scale)) return static_cast<int64_t>(-scale);
  if (rounded > scale - 1) return static_cast<int64_t>(scale - 1);
  return static_cast<int64_t>(rounded);
}

TEST(SampleConversion, IntegerWordsRoundHalvesUpAndClip) {
  for (const IntegerFormat& f : kIntegerFormats) {
    SCOPED_TRACE(SampleFormatName(f.format));
    const double lsb = 1.0 / f.scale;
    const int64_t max = static_cast<int64_t>(f.scale) - 1;
    const int64_t min = -static_cast<int64_t>(f.scale);
    const struct {
      double value;
      int64_t word;
    } cases[] = {
        {0.0, 0},          {-0.0, 0},
        {0.5 * lsb, 1},    {-0.5 * lsb, 0},
        {-1.5 * lsb, -1},  {0.49 * lsb, 0},
        {-0.51 * lsb, -1}, {1.0, max},
        {1.0 - lsb, max},  {1.0 - 0.6 * lsb, max},
        {-1.0, min},       {-1.0 - 0.4 * lsb, min},
        {-1.0 - lsb, min}, {2.0, max},
        {-7.5, min},       {1e300, max},
        {-1e300, min},     {kInfinity, max},
        {-kInfinity, min}, {kNan, min},
    };
    std::vector<double> values;
    std::vector<int64_t> expected;
    for (const auto& c : cases) {
      values.push_back(c.value);
      expected.push_back(c.word);
    }
    EXPECT_EQ(Encode(f.format, values), expected);

    // Around the halves between words, one step of the double either side, across the range.
    values.clear();
    for (int64_t k = -3; k <= 3; ++k)
      for (int64_t base : {int64_t{0}, max / 3, max - 3, min + 3}) {
        const double half = (static_cast<double>(base + k) + 0.5) * lsb;
        values.insert(values.end(), {half, std::nextafter(half, 2.0), std::nextafter(half, -2.0)});
      }
    expected.clear();
    for (double value : values) expected.push_back(Expected(value, f.scale));
    EXPECT_EQ(Encode(f.format, values), expected);
  }
}

TEST(SampleConversion, EveryWordReadsBackAsItself) {
  for (const IntegerFormat& f : kIntegerFormats) {
    SCOPED_TRACE(SampleFormatName(f.format));
    const int size = BytesPerSample(f.format);
    // Every 16-bit word; for the wider formats, every pattern of the top 16 bits with varied
    // low bytes.
    std::vector<uint8_t> bytes(65536 * static_cast<size_t>(size));
    for (uint32_t i = 0; i < 65536; ++i) {
      const uint32_t word =
          (i << (8 * size - 16)) | ((i * 2654435761u) & ((1u << (8 * size - 16)) - 1));
      for (int b = 0; b < size; ++b) bytes[i * size + b] = static_cast<uint8_t>(word >> (8 * b));
    }
    std::vector<double> samples(65536);
    DecodeSamples(f.format, bytes.data(), samples.size(), samples.data());
    for (double sample : samples) ASSERT_TRUE(sample >= -1.0 && sample < 1.0) << sample;
    std::vector<uint8_t> again(bytes.size());
    EncodeSamples(f.format, samples.data(), samples.size(), again.data());
    EXPECT_EQ(again, bytes);
  }
}

TEST(SampleConversion, FloatSamplesRoundToTheNearestFloat) {
  const double values[] = {0.0, -1.0, 0.1, 1.0 + 1e-9, 3.0e38, -1e-50, kInfinity, kNan};
  const size_t count = sizeof values / sizeof values[0];
  std::vector<uint8_t> bytes(4 * count);
  EncodeSamples(SampleFormat::Float32, values, count, bytes.data());
  std::vector<double> back(count);
  DecodeSamples(SampleFormat::Float32, bytes.data(), count, back.data());
  for (size_t i = 0; i + 1 < count; ++i) EXPECT_EQ(back[i], static_cast<float>(values[i])) << i;
  EXPECT_TRUE(std::isnan(back[count - 1]));
  const uint8_t minusOne[4] = {0x00, 0x00, 0x80, 0xBF};  // -1.0f, little-endian
  EXPECT_EQ(std::memcmp(&bytes[4], minusOne, 4), 0);
}

}  // namespace
