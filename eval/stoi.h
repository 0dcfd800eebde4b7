// Short-time objective intelligibility (STOI) of a processed signal against the clean one, as
// published by Taal, Hendriks, Heusdens and Jensen (IEEE Trans. Audio, Speech and Language
// Processing, 2011): both at 10 kHz, silent frames removed (40 dB below the loudest clean
// frame), 15 third-octave band envelopes from 150 Hz, correlated over segments of 30 frames
// (384 ms) after normalising and clipping the processed envelope at -15 dB SDR. A value
// from about 0 to 1; higher means more intelligible. NaN when the speech is shorter than one
// segment.
#pragma once

#include <cstdint>
#include <vector>

double Stoi(const std::vector<double>& clean, const std::vector<double>& processed,
            int32_t sampleRate);
