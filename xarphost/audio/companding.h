// The two logarithmic 8-bit sample codes of telephony (G.711): u-law and A-law, each byte
// standing for a 16-bit linear sample. Decoding then encoding gives every code back (u-law's
// negative zero, 0x7F, comes back as its positive zero, 0xFF).
#pragma once

#include <cstdint>

int16_t MuLawToLinear(uint8_t code);
uint8_t LinearToMuLaw(int16_t sample);
int16_t ALawToLinear(uint8_t code);
uint8_t LinearToALaw(int16_t sample);
