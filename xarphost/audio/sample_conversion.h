// Sample conversion between xarphost's samples (doubles at nominal full scale ±1) and the
// little-endian sample words of a WAV file, a whole block at a time, in loops that the compiler
// vectorises. Integer formats clip to full scale rather than wrap around: a sample becomes
// floor(value * 2^(bits-1) + 0.5), kept within the format's range, NaN its minimum (8-bit PCM
// is stored offset by 128; u-law and A-law code the 16-bit sample). Float samples are rounded
// to the nearest float.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xarphost/audio/audio_file.h"

// Bytes of one sample word of a writable format: 1, 2, 3 or 4.
int BytesPerSample(SampleFormat format);

// Writes count samples as count * BytesPerSample(format) bytes. format is a writable one.
void EncodeSamples(SampleFormat format, const double* samples, size_t count, uint8_t* bytes);

// Reads count sample words of count * BytesPerSample(format) bytes. format is a writable one.
void DecodeSamples(SampleFormat format, const uint8_t* bytes, size_t count, double* samples);
