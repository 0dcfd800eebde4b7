// The settings a preset carries: one list of the controls and their places in the preset record,
// in the order a preset is applied (the frame size first; the speech model before the shape
// values, so that the stored shape values replace the model's own). The effect stores and applies
// presets from this list, and a host that restores a saved state uses it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "controls/preset_record.h"

enum class PresetValue { Int, Double, Triple };

struct PresetField {
  int32_t id;  // the control
  PresetValue kind;
  size_t offset;       // Int or Double, or a triple's frequency
  size_t gainOffset;   // a triple's gain in dB
  size_t orderOffset;  // a triple's order (an int32_t in the record)
};

#define VOXCLEAN_PRESET_INT(id, field) \
  { id, PresetValue::Int, offsetof(PresetRecord, field), 0, 0 }
#define VOXCLEAN_PRESET_DOUBLE(id, field) \
  { id, PresetValue::Double, offsetof(PresetRecord, field), 0, 0 }
#define VOXCLEAN_PRESET_TRIPLE(id, shelf)                                           \
  {                                                                                 \
    id, PresetValue::Triple, offsetof(PresetRecord, shelf##Frequency),              \
        offsetof(PresetRecord, shelf##GainDb), offsetof(PresetRecord, shelf##Order) \
  }

inline constexpr PresetField kPresetFields[] = {
    VOXCLEAN_PRESET_INT(0, internalFrameSize),
    VOXCLEAN_PRESET_DOUBLE(1, alphaSnr),
    VOXCLEAN_PRESET_DOUBLE(20, gainTimeSmooth),
    VOXCLEAN_PRESET_INT(5, speechModel),
    VOXCLEAN_PRESET_DOUBLE(2, sgLinear),
    VOXCLEAN_PRESET_DOUBLE(3, sgExponent),
    VOXCLEAN_PRESET_INT(4, historyLength),
    VOXCLEAN_PRESET_DOUBLE(7, outputGainDb),
    VOXCLEAN_PRESET_DOUBLE(9, biasFactor),
    VOXCLEAN_PRESET_DOUBLE(12, kaiserParam),
    VOXCLEAN_PRESET_INT(14, psdSmoothing),
    VOXCLEAN_PRESET_INT(19, gainSmoothing),
    VOXCLEAN_PRESET_DOUBLE(18, lowThresholdDb),
    VOXCLEAN_PRESET_DOUBLE(21, irTimeSmooth),
    VOXCLEAN_PRESET_DOUBLE(22, transientSeconds),
    VOXCLEAN_PRESET_INT(24, shelvingPosition),
    VOXCLEAN_PRESET_TRIPLE(25, lp),
    VOXCLEAN_PRESET_TRIPLE(26, hp),
};

#undef VOXCLEAN_PRESET_INT
#undef VOXCLEAN_PRESET_DOUBLE
#undef VOXCLEAN_PRESET_TRIPLE

// The size of the largest control value of a preset field: three doubles.
constexpr size_t kPresetValueSize = 3 * sizeof(double);

// The value of field in record, in the form its control takes (an int32_t, a double, or three
// doubles with the order as a double), into value (kPresetValueSize bytes).
inline void PresetValueOf(const PresetRecord& record, const PresetField& field, void* value) {
  const char* bytes = reinterpret_cast<const char*>(&record);
  char* out = static_cast<char*>(value);
  switch (field.kind) {
    case PresetValue::Int:
      std::memcpy(out, bytes + field.offset, sizeof(int32_t));
      break;
    case PresetValue::Double:
      std::memcpy(out, bytes + field.offset, sizeof(double));
      break;
    case PresetValue::Triple: {
      int32_t order;
      std::memcpy(&order, bytes + field.orderOffset, sizeof order);
      const double orderValue = static_cast<double>(order);
      std::memcpy(out, bytes + field.offset, sizeof(double));
      std::memcpy(out + sizeof(double), bytes + field.gainOffset, sizeof(double));
      std::memcpy(out + 2 * sizeof(double), &orderValue, sizeof orderValue);
      break;
    }
  }
}

// Stores a control's value (in the form PresetValueOf gives) into field of record; a triple's
// order is truncated to the record's integer.
inline void StorePresetValue(PresetRecord& record, const PresetField& field, const void* value) {
  char* bytes = reinterpret_cast<char*>(&record);
  const char* in = static_cast<const char*>(value);
  switch (field.kind) {
    case PresetValue::Int:
      std::memcpy(bytes + field.offset, in, sizeof(int32_t));
      break;
    case PresetValue::Double:
      std::memcpy(bytes + field.offset, in, sizeof(double));
      break;
    case PresetValue::Triple: {
      double orderValue;
      std::memcpy(&orderValue, in + 2 * sizeof(double), sizeof orderValue);
      const int32_t order = static_cast<int32_t>(orderValue);
      std::memcpy(bytes + field.offset, in, sizeof(double));
      std::memcpy(bytes + field.gainOffset, in + sizeof(double), sizeof(double));
      std::memcpy(bytes + field.orderOffset, &order, sizeof order);
      break;
    }
  }
}
