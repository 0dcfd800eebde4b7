"""Samples to sample words with xarphost's rounding, so that a file written here holds the same
words as xarphost's for the same samples: an integer format takes floor(x * 2^(bits-1) + 0.5),
kept within its range (NaN as its minimum); u-law and A-law code that 16-bit word; float formats
round to the nearest float."""

from __future__ import annotations

import numpy as np


def to_words(samples: np.ndarray, scale: float, dtype: type = np.int64) -> np.ndarray:
    """floor(x * scale + 0.5) within [-scale, scale - 1], NaN as -scale, as dtype (int64 unless
    the words fit a narrower type). One array, worked on in place."""
    y = np.multiply(samples, scale)
    y += 0.5
    np.floor(y, out=y)
    np.fmax(y, -scale, out=y)  # fmax takes the number where the other is NaN
    np.minimum(y, scale - 1, out=y)
    return y.astype(dtype)


def _mu_law_codes(words: np.ndarray) -> np.ndarray:
    value = np.abs(words)
    sign = np.where(words < 0, 0x80, 0)
    value = np.minimum(value, 32635) + 0x84
    segment = np.zeros_like(value)
    for s in range(7, 0, -1):
        segment = np.where((segment == 0) & (value >= (0x80 << s)), s, segment)
    mantissa = (value >> (segment + 3)) & 0x0F
    return ~(sign | (segment << 4) | mantissa) & 0xFF


def _mu_law_linear(codes: np.ndarray) -> np.ndarray:
    inverted = ~codes & 0xFF
    segment = (inverted >> 4) & 7
    magnitude = ((((inverted & 0x0F) << 3) + 0x84) << segment) - 0x84
    return np.where((inverted & 0x80) != 0, -magnitude, magnitude)


def _a_law_codes(words: np.ndarray) -> np.ndarray:
    value = words >> 3
    mask = np.where(value < 0, 0x55, 0xD5)
    value = np.where(value < 0, -value - 1, value)
    segment = np.zeros_like(value)
    for s in range(1, 9):
        segment = np.where(value >= (0x20 << (s - 1)), s, segment)
    shift = np.where(segment < 2, 1, segment)
    mantissa = (value >> shift) & 0x0F
    codes = ((segment << 4) | mantissa) ^ mask
    return np.where(segment >= 8, 0x7F ^ mask, codes)


def _a_law_linear(codes: np.ndarray) -> np.ndarray:
    toggled = codes ^ 0x55
    segment = (toggled >> 4) & 7
    magnitude = ((toggled & 0x0F) << 4) + np.where(segment == 0, 8, 0x108)
    magnitude = np.where(segment > 1, magnitude << np.maximum(segment - 1, 0), magnitude)
    return np.where((toggled & 0x80) != 0, magnitude, -magnitude)


def companded(samples: np.ndarray, law: str) -> np.ndarray:
    """The 16-bit values that xarphost's u-law ("ULAW") or A-law ("ALAW") code of the samples
    stands for, as int16: a writer that codes them again writes xarphost's codes, since each is
    the exact value of its code."""
    words = to_words(samples, 32768.0)
    if law == "ULAW":
        return _mu_law_linear(_mu_law_codes(words)).astype(np.int16)
    return _a_law_linear(_a_law_codes(words)).astype(np.int16)


def file_samples(samples: np.ndarray, subtype: str) -> np.ndarray:
    """The samples as the array to hand soundfile for a file of that subtype, so that it stores
    xarphost's words: integers shifted to the top of the type it takes (it keeps the top bits of
    int16 for 8 bits and of int32 for 24), floats as float32, doubles as they are."""
    if subtype == "PCM_16":
        return to_words(samples, 32768.0, np.int16)
    if subtype == "PCM_24":
        words = to_words(samples, 8388608.0, np.int32)
        words <<= 8
        return words
    if subtype == "PCM_32":
        return to_words(samples, 2147483648.0, np.int32)
    if subtype in ("PCM_U8", "PCM_S8"):
        words = to_words(samples, 128.0, np.int16)
        words <<= 8
        return words
    if subtype in ("ULAW", "ALAW"):
        return companded(samples, subtype)
    if subtype == "FLOAT":
        return samples.astype(np.float32)
    return samples
