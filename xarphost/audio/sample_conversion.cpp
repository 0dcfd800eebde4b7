#include "xarphost/audio/sample_conversion.h"

#include <cstring>

#include "xarphost/audio/companding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Sample words are copied to and from memory as they are, so the machine must be little-endian
// like the files.
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the sample conversion copies little-endian sample words as they are"
#endif

namespace {

// floor(value * scale + 0.5) within [-scale, scale - 1], NaN as -scale, without a call to floor
// and without branches, so that the loops around it vectorise. The bounds are whole numbers, so
// comparing the rounded sum with them is comparing its floor: y >= -scale exactly when
// floor(y) >= -scale, and y >= scale exactly when floor(y) > scale - 1. Within the bounds, y
// fits an int32_t, and its truncation is its floor unless it lies above y.
inline int32_t ToInteger(double value, double scale) {
  double y = value * scale + 0.5;
  y = y >= -scale ? y : -scale;  // NaN fails every comparison
  y = y < scale ? y : scale - 1;
  const int32_t truncated = static_cast<int32_t>(y);
  return truncated - (static_cast<double>(truncated) > y ? 1 : 0);
}

#if defined(__SSE2__)
// ToInteger of four samples at once, the same operations in SSE2 (the compiler does not turn the
// comparisons of doubles into selections by itself): the four words in the four lanes.
class IntegerWords {
 public:
  explicit IntegerWords(double scale) : scale_(_mm_set1_pd(scale)), low_(_mm_set1_pd(-scale)) {
    // The largest double below scale: a y at or above it comes out as scale - 1 as from
    // ToInteger (whose bound keeps the y below scale), and min keeps every smaller y.
    const double below = scale - scale * 0x1p-53;
    high_ = _mm_set1_pd(below);
  }

  __m128i Four(const double* values) const {
    return _mm_unpacklo_epi64(Two(_mm_loadu_pd(values)), Two(_mm_loadu_pd(values + 2)));
  }

 private:
  // The two words in lanes 0 and 1.
  __m128i Two(__m128d value) const {
    __m128d y = _mm_add_pd(_mm_mul_pd(value, scale_), _mm_set1_pd(0.5));
    // maxpd gives its second operand where the first is NaN, as ToInteger's bound does.
    y = _mm_min_pd(_mm_max_pd(y, low_), high_);
    const __m128i truncated = _mm_cvttpd_epi32(y);
    const __m128d above = _mm_cmpgt_pd(_mm_cvtepi32_pd(truncated), y);
    // The two 64-bit masks narrowed to lanes 0 and 1: -1 where the truncation lies above y.
    const __m128i minusOne = _mm_shuffle_epi32(_mm_castpd_si128(above), _MM_SHUFFLE(3, 3, 2, 0));
    return _mm_add_epi32(truncated, minusOne);
  }

  __m128d scale_, low_, high_;
};
#endif

template <typename Word>
inline void Store(uint8_t* bytes, Word word) {
  std::memcpy(bytes, &word, sizeof word);
}

template <typename Word>
inline Word Load(const uint8_t* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace

int BytesPerSample(SampleFormat format) {
  switch (format) {
    case SampleFormat::Pcm8:
    case SampleFormat::MuLaw:
    case SampleFormat::ALaw:
      return 1;
    case SampleFormat::Pcm16:
      return 2;
    case SampleFormat::Pcm24:
      return 3;
    default:
      return 4;
  }
}

void EncodeSamples(SampleFormat format, const double* samples, size_t count, uint8_t* bytes) {
  size_t i = 0;
  switch (format) {
    case SampleFormat::Pcm8:
      for (; i < count; ++i) bytes[i] = static_cast<uint8_t>(ToInteger(samples[i], 128.0) + 128);
      break;
    case SampleFormat::MuLaw:
      for (; i < count; ++i)
        bytes[i] = LinearToMuLaw(static_cast<int16_t>(ToInteger(samples[i], 32768.0)));
      break;
    case SampleFormat::ALaw:
      for (; i < count; ++i)
        bytes[i] = LinearToALaw(static_cast<int16_t>(ToInteger(samples[i], 32768.0)));
      break;
    case SampleFormat::Pcm16: {
#if defined(__SSE2__)
      const IntegerWords words(32768.0);
      for (; i + 4 <= count; i += 4) {
        const __m128i four = words.Four(samples + i);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + 2 * i), _mm_packs_epi32(four, four));
      }
#endif
      for (; i < count; ++i)
        Store(bytes + 2 * i, static_cast<int16_t>(ToInteger(samples[i], 32768.0)));
      break;
    }
    case SampleFormat::Pcm24: {
      int32_t word[4];
#if defined(__SSE2__)
      const IntegerWords words(8388608.0);
      for (; i + 4 <= count; i += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(word), words.Four(samples + i));
        for (size_t k = 0; k < 4; ++k) {
          bytes[3 * (i + k)] = static_cast<uint8_t>(word[k]);
          bytes[3 * (i + k) + 1] = static_cast<uint8_t>(word[k] >> 8);
          bytes[3 * (i + k) + 2] = static_cast<uint8_t>(word[k] >> 16);
        }
      }
#endif
      for (; i < count; ++i) {
        word[0] = ToInteger(samples[i], 8388608.0);
        bytes[3 * i] = static_cast<uint8_t>(word[0]);
        bytes[3 * i + 1] = static_cast<uint8_t>(word[0] >> 8);
        bytes[3 * i + 2] = static_cast<uint8_t>(word[0] >> 16);
      }
      break;
    }
    case SampleFormat::Pcm32: {
#if defined(__SSE2__)
      const IntegerWords words(2147483648.0);
      for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 4 * i), words.Four(samples + i));
#endif
      for (; i < count; ++i) Store(bytes + 4 * i, ToInteger(samples[i], 2147483648.0));
      break;
    }
    default:
      for (; i < count; ++i) Store(bytes + 4 * i, static_cast<float>(samples[i]));
      break;
  }
}

void DecodeSamples(SampleFormat format, const uint8_t* bytes, size_t count, double* samples) {
  switch (format) {
    case SampleFormat::Pcm8:
      for (size_t i = 0; i < count; ++i) samples[i] = (bytes[i] - 128) / 128.0;
      break;
    case SampleFormat::MuLaw:
      for (size_t i = 0; i < count; ++i) samples[i] = MuLawToLinear(bytes[i]) / 32768.0;
      break;
    case SampleFormat::ALaw:
      for (size_t i = 0; i < count; ++i) samples[i] = ALawToLinear(bytes[i]) / 32768.0;
      break;
    case SampleFormat::Pcm16:
      for (size_t i = 0; i < count; ++i) samples[i] = Load<int16_t>(bytes + 2 * i) / 32768.0;
      break;
    case SampleFormat::Pcm24:
      for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes + 3 * i;
        int32_t word = p[0] | (p[1] << 8) | (p[2] << 16);
        if ((word & 0x800000) != 0) word -= 0x1000000;
        samples[i] = word / 8388608.0;
      }
      break;
    case SampleFormat::Pcm32:
      for (size_t i = 0; i < count; ++i) samples[i] = Load<int32_t>(bytes + 4 * i) / 2147483648.0;
      break;
    default:
      for (size_t i = 0; i < count; ++i) samples[i] = Load<float>(bytes + 4 * i);
      break;
  }
}
