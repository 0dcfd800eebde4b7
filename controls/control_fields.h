// The field of the effect object behind each control id whose value is one double or one
// integer, with the limits of the double controls.
#pragma once

#include <cstdint>

#include "host/plug_in.h"

struct DoubleField {
  int32_t id;
  double PlugIn::*field;
  double minimum, maximum;  // the clamp of SetControlValue
};

struct IntField {
  int32_t id;
  int32_t PlugIn::*field;
};

// Null when id is not a double control (or not an integer control).
const DoubleField* FindDoubleField(int32_t id);
const IntField* FindIntField(int32_t id);
