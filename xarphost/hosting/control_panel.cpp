/*
 * Turns registered controls and the value bytes that the effect returns into text for the panel,
 * or into typed readings for a summary. FormatControlPanel builds its rows from the small
 * formatters and fetches values through ReadControlValue, which hands the raw bytes to
 * FormatControlValue. ReadControl takes the same bytes but keeps numbers as numbers, and uses
 * FormatControlValue for texts. Nothing is kept between calls, so each value is read afresh.
 */
#include "xarphost/hosting/control_panel.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Text that fills its column still gets one blank, so neighbouring columns never run together; a
// long text shifts its row.
std::string Padded(const std::string& text, size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

}  // namespace

std::string RangeText(const RegisteredControl& control) {
  if (control.infoKind != INFO_RANGE) return "-";
  // The largest double stands for "no upper limit".
  const double maximum = control.range.maximum;
  return FormatNumber(control.range.minimum) + " .. " +
         (maximum >= std::numeric_limits<double>::max() ? "max" : FormatNumber(maximum));
}

std::string StableControlKey(const RegisteredControl& control) {
  std::string label = control.Label();
  const auto trimEnd = [&label]() {
    while (!label.empty() && label.back() == ' ') label.pop_back();
  };
  trimEnd();
  const size_t open = label.rfind('(');
  if (!label.empty() && label.back() == ')' && open != std::string::npos) {
    // The length cannot wrap: the last character is ')', so the '(' found lies at size - 2 at the
    // latest.
    const std::string inside = label.substr(open + 1, label.size() - open - 2);
    // The parentheses must hold a digit and nothing but number characters: "(23 - 71)" is dropped,
    // while a unit such as "(dB)" stays in the key.
    const bool numbers = inside.find_first_of("0123456789") != std::string::npos &&
                         inside.find_first_not_of("0123456789 -.,") == std::string::npos;
    if (numbers) {
      label.erase(open);
      trimEnd();
    }
  }
  return std::to_string(control.record.controlId) + " " + label;
}

std::string FormatNumber(double value) {
  char text[64];
  // 17 digits are enough for any finite double. 0.1 stops at 6; 1234567 gives 1.23457e+06 at 6,
  // which does not read back, and stops at 7 as 1234567. A NaN never equals itself, so it runs
  // through all precisions and keeps the last text.
  for (int precision = 6; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    double back = 0;
    if (std::sscanf(text, "%lf", &back) == 1 && back == value) break;
  }
  return text;
}

std::string ControlTypeName(const RegisteredControl& control) {
  switch (control.record.valueType) {
    case VT_INT:
      return control.infoKind == INFO_LIST ? "list" : "int";
    case VT_DOUBLE:
      return "double";
    case VT_TEXT:
      return "text";
    case VT_SWITCH:
      return control.infoKind == INFO_BUTTON ? "button" : "switch";
    case VT_DOUBLE3:
      return "triple";
    default:
      return "type " + std::to_string(control.record.valueType);
  }
}

std::string ReadControlValue(HostedEffect& host, const RegisteredControl& control) {
  // Large enough for every value form, whatever the effect writes.
  alignas(8) uint8_t buffer[kTextValueSize] = {};
  // Zero from GetControlValue is taken as "no value"; otherwise the zeroed buffer would be shown
  // as a reading.
  if (host.GetControlValue(control.record.controlId, buffer) == 0) return "-";
  return FormatControlValue(control, buffer);
}

ControlReading ReadControl(HostedEffect& host, const RegisteredControl& control) {
  ControlReading reading;
  reading.key = StableControlKey(control);
  alignas(8) uint8_t buffer[kTextValueSize] = {};
  // A button is turned away before the effect is asked; the reading then has its key and
  // Kind::None.
  if (control.infoKind == INFO_BUTTON ||
      host.GetControlValue(control.record.controlId, buffer) == 0)
    return reading;
  int32_t integer = 0;
  std::memcpy(&integer, buffer, sizeof integer);
  switch (control.record.valueType) {
    case VT_INT:
      reading.kind =
          control.infoKind == INFO_LIST ? ControlReading::Kind::Text : ControlReading::Kind::Number;
      reading.numbers[0] = integer;
      reading.text = FormatControlValue(control, buffer);
      break;
    case VT_DOUBLE:
      reading.kind = ControlReading::Kind::Number;
      std::memcpy(reading.numbers, buffer, sizeof reading.numbers[0]);
      break;
    case VT_SWITCH:
      reading.kind = ControlReading::Kind::Switch;
      reading.on = integer != 0;
      break;
    case VT_DOUBLE3:
      reading.kind = ControlReading::Kind::Triple;
      std::memcpy(reading.numbers, buffer, sizeof reading.numbers);
      break;
    default:
      reading.kind = ControlReading::Kind::Text;
      reading.text = FormatControlValue(control, buffer);
  }
  return reading;
}

std::string FormatControlValue(const RegisteredControl& control, const uint8_t* value) {
  int32_t integer = 0;
  // Four bytes are copied before the type is looked at, so value must hold at least that many for
  // every type. memcpy also spares the bytes any alignment rule.
  std::memcpy(&integer, value, sizeof integer);
  double doubles[3] = {};
  switch (control.record.valueType) {
    case VT_INT:
      for (const RegisteredControl::Entry& entry : control.entries)
        if (entry.value == integer) return entry.text;
      return std::to_string(integer);
    case VT_DOUBLE:
      std::memcpy(doubles, value, sizeof doubles[0]);
      return FormatNumber(doubles[0]);
    case VT_TEXT:
      return std::string(reinterpret_cast<const char*>(value),
                         strnlen(reinterpret_cast<const char*>(value), kTextValueSize - 1));
    case VT_SWITCH:
      return integer != 0 ? "on" : "off";
    case VT_DOUBLE3:
      std::memcpy(doubles, value, sizeof doubles);
      return FormatNumber(doubles[0]) + "," + FormatNumber(doubles[1]) + "," +
             FormatNumber(doubles[2]);
    default:
      return "?";
  }
}

std::string FormatControlPanel(HostedEffect& host) {
  std::string out = "Controls (" + std::to_string(host.controls().size()) + "):\n";
  // The widths must match those of the rows below. A label of up to 31 characters, plus its two
  // quotes, keeps the columns aligned at 34.
  out += "  " + Padded("id", 4) + Padded("label", 34) + Padded("type", 8) + Padded("range", 14) +
         Padded("value", 30) + "enabled\n";
  for (const RegisteredControl& control : host.controls()) {
    out += "  " + Padded(std::to_string(control.record.controlId), 4) +
           Padded("\"" + control.Label() + "\"", 34) + Padded(ControlTypeName(control), 8) +
           Padded(RangeText(control), 14) + Padded(ReadControlValue(host, control), 30) +
           (control.record.enabled != 0 ? "yes" : "no") + "\n";
    for (const RegisteredControl::Entry& entry : control.entries)
      out += "      " + Padded(std::to_string(entry.value), 6) + entry.text + "\n";
  }
  return out;
}
