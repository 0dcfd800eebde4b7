// GetControlValue: the current value of a control, in the form of its value type.
#include <cstring>

#include "controls/control_fields.h"
#include "controls/control_values.h"
#include "host/plug_in.h"

namespace {

const char kFrameSizeWarning[] = "WARNING: Korvan FrameSize must be pot 2!!";

void WriteShelf(void* value, const ShelvingParams& shelf) {
  WriteDouble(value, shelf.frequency, 0);
  WriteDouble(value, shelf.gainDb, 1);
  WriteDouble(value, static_cast<double>(shelf.order), 2);
}

}  // namespace

int32_t PlugIn::GetControlValue(int32_t id, void* value) {
  if (value == nullptr) return 0;
  if (const DoubleField* field = FindDoubleField(id)) {
    WriteDouble(value, this->*field->field);
    return 1;
  }
  if (const IntField* field = FindIntField(id)) {
    WriteInt(value, this->*field->field);
    return 1;
  }
  switch (id) {
    case 0:
      if (frameSizeValid) {
        WriteInt(value, internalFrameSize);
      } else {
        std::memcpy(value, kFrameSizeWarning, sizeof kFrameSizeWarning);
      }
      return 1;
    case 15:
      std::memcpy(value, bandGainsDb, sizeof bandGainsDb);
      return 1;
    case 16:
      std::memcpy(value, bandNominalFreqs, sizeof bandNominalFreqs);
      return 1;
    case 25:
      WriteShelf(value, lpShelf);
      return 1;
    case 26:
      WriteShelf(value, hpShelf);
      return 1;
    default:  // 23, 27, 28, 29: push buttons have no value
      return 0;
  }
}
