// A preset: one snapshot of the algorithm settings. This is also its form in the saved state,
// so the layout is fixed to the byte. Every double sits at a multiple of 8, so the layout is the
// same whether the compiler aligns doubles to 4 (i686 Linux) or to 8 (mingw, x86-64).
#pragma once

#include <cstddef>
#include <cstdint>

struct PresetRecord {
  int32_t empty;  // 1 = never stored, 0 = holds settings
  int32_t internalFrameSize;
  double alphaSnr;
  double gainTimeSmooth;
  double sgLinear;
  double sgExponent;
  int32_t historyLength;
  int32_t speechModel;
  double outputGainDb;
  double biasFactor;
  double kaiserParam;
  int32_t psdSmoothing;
  int32_t gainSmoothing;
  double lowThresholdDb;
  double irTimeSmooth;
  double transientSeconds;
  int32_t shelvingPosition;
  int32_t reserved108;  // zero at construction, never written by StorePreset
  double lpFrequency;
  double lpGainDb;
  int32_t lpOrder;
  int32_t reserved132;
  double hpFrequency;
  double hpGainDb;
  int32_t hpOrder;
  int32_t reserved156;
};

static_assert(offsetof(PresetRecord, empty) == 0 && offsetof(PresetRecord, internalFrameSize) == 4);
static_assert(offsetof(PresetRecord, alphaSnr) == 8 &&
              offsetof(PresetRecord, gainTimeSmooth) == 16);
static_assert(offsetof(PresetRecord, sgLinear) == 24 && offsetof(PresetRecord, sgExponent) == 32);
static_assert(offsetof(PresetRecord, historyLength) == 40);
static_assert(offsetof(PresetRecord, speechModel) == 44);
static_assert(offsetof(PresetRecord, outputGainDb) == 48 &&
              offsetof(PresetRecord, biasFactor) == 56);
static_assert(offsetof(PresetRecord, kaiserParam) == 64);
static_assert(offsetof(PresetRecord, psdSmoothing) == 72);
static_assert(offsetof(PresetRecord, gainSmoothing) == 76);
static_assert(offsetof(PresetRecord, lowThresholdDb) == 80);
static_assert(offsetof(PresetRecord, irTimeSmooth) == 88);
static_assert(offsetof(PresetRecord, transientSeconds) == 96);
static_assert(offsetof(PresetRecord, shelvingPosition) == 104);
static_assert(offsetof(PresetRecord, reserved108) == 108);
static_assert(offsetof(PresetRecord, lpFrequency) == 112 &&
              offsetof(PresetRecord, lpGainDb) == 120);
static_assert(offsetof(PresetRecord, lpOrder) == 128 && offsetof(PresetRecord, reserved132) == 132);
static_assert(offsetof(PresetRecord, hpFrequency) == 136 &&
              offsetof(PresetRecord, hpGainDb) == 144);
static_assert(offsetof(PresetRecord, hpOrder) == 152 && offsetof(PresetRecord, reserved156) == 156);
static_assert(sizeof(PresetRecord) == 160);
