// Small recordings for the xarphost tests, written with the built-in WAV writer.
#pragma once

#include <cstdint>
#include <string>

// A stereo tone in 16-bit PCM: both channels round(words * sin(step * i)) / 32768 at frame i.
void WriteStereoTone(const std::string& path, int32_t sampleRate, int frames, double words,
                     double step);
