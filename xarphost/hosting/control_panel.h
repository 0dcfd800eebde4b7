// The effect's controls as a host shows them on its panel: from the registrations that the
// stand-in host recorded during DefineControls, with the values read back from the effect.
#pragma once

#include <string>

#include "xarphost/hosting/hosted_effect.h"

// "int", "list", "double", "text", "switch", "button" or "triple".
std::string ControlTypeName(const RegisteredControl& control);

// The control's current value as GetControlValue gives it, in the form the user types it for
// --set (a list control by its entry text, a switch as on/off, a triple as f,g,o); "-" for
// controls that have no value to read (the buttons).
std::string ReadControlValue(HostedEffect& host, const RegisteredControl& control);

// A control's value as data, for a summary that keeps numbers as numbers: a number (int and
// double controls), on/off (switches), three numbers (triples), or a text (a list's entry, a
// text control); None for the buttons, which have no value to read.
struct ControlReading {
  enum class Kind { None, Number, Switch, Triple, Text };
  std::string key;  // StableControlKey
  Kind kind = Kind::None;
  double numbers[3] = {};  // Number: [0]; Triple: all three
  bool on = false;
  std::string text;
};
ControlReading ReadControl(HostedEffect& host, const RegisteredControl& control);

// A value in the form of the control, as ReadControlValue gives it, from the bytes of
// GetControlValue or SetControlValue (kTextValueSize of them for a text).
std::string FormatControlValue(const RegisteredControl& control, const uint8_t* value);

// The range of a control with a range record, as the panel shows it ("-48 .. 48", "0 .. max"),
// or "-".
std::string RangeText(const RegisteredControl& control);

// A key for the control that stays the same whatever the rate and frame size: its id and its
// label without trailing blanks and without a trailing range of numbers, which some labels carry
// and update ("4 PSD Est History Len" for "PSD Est History Len (23 - 71)", "7 Gain Out [dB]").
std::string StableControlKey(const RegisteredControl& control);

// A number as the panel prints it: the shortest form that reads back as the same double.
std::string FormatNumber(double value);

// The whole panel: one line per control (id, label, type, range, value, enabled), the entries of
// list controls below their control.
std::string FormatControlPanel(HostedEffect& host);
