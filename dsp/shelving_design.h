// Butterworth-type shelving filters of order 1 to 10 as cascades of second-order sections,
// designed by the bilinear transform with a prewarped corner. Pure designs: the taps are loaded
// into the channels' section states by the engine.
#pragma once

#include "dsp/iir_section.h"

constexpr int kMaxShelfOrder = 10;
constexpr int kMaxShelfSections = 5;

// Writes the taps of the ceil(order/2) sections of a low shelf (gain gainDb at 0 Hz, 0 dB at
// fs/2) into taps[0..S-1]; returns S (0, writing nothing, for an order outside 1..10).
// Gain 0 dB gives identity sections, fs <= 0 sections 0, 0, 0, 1, 0, 0 (silence). A frequency of
// fs/2 or above is designed at the highest corner the controls allow, fs/2 - 1 Hz, so that a0 is
// never 0 and every tap is finite.
int DesignLowShelf(double frequency, double gainDb, int order, int fs,
                   SectionTaps taps[kMaxShelfSections]);

// The same for a high shelf (gain at fs/2, 0 dB at 0 Hz).
int DesignHighShelf(double frequency, double gainDb, int order, int fs,
                    SectionTaps taps[kMaxShelfSections]);
