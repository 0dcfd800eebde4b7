/*
 * Takes a --set argument from its typed text to a value in the effect. ParseControlSetting splits
 * it, ResolveSettings finds the control (hidden ones first, then the registered ones) and encodes
 * the text as the bytes of the control's value type, and ApplySetting writes those bytes, reads
 * the value back and reports a difference. Input errors leave as std::invalid_argument during the
 * first two steps. Ranges are not checked there: an out-of-range number goes to the effect, and
 * ApplySetting warns if a registered control comes back changed.
 */
#include "xarphost/hosting/control_setting.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "controls/control_ids.h"
#include "xarphost/hosting/control_panel.h"
#include "xarphost/hosting/number_text.h"

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Quote(const std::string& text) {
  return "\"" + text + "\"";
}

// The candidates whose key equals name, or else those whose key starts with it, or else (when
// anywhere is set) those that contain it; letter case does not count.
template <typename Item, typename Key>
std::vector<const Item*> Match(const std::vector<Item>& items, const std::string& name, Key key,
                               bool anywhere = false) {
  // The pointers returned point into items, so items must outlive them. The groups are ranked, not
  // mixed: with labels "Gain" and "Gain Out", "gain" gives the first alone, while "gain o" gives
  // the second.
  const std::string wanted = Lower(Trimmed(name));
  std::vector<const Item*> exact;
  std::vector<const Item*> prefixed;
  std::vector<const Item*> containing;
  for (const Item& item : items) {
    const std::string candidate = Lower(Trimmed(key(item)));
    if (candidate == wanted) exact.push_back(&item);
    // find returns 0 for an empty string, so an empty name would otherwise count as a prefix of
    // every candidate; it can match only an empty key.
    if (wanted.empty()) continue;
    const size_t found = candidate.find(wanted);
    if (found == 0) prefixed.push_back(&item);
    if (found != std::string::npos) containing.push_back(&item);
  }
  if (!exact.empty()) return exact;
  if (!prefixed.empty() || !anywhere) return prefixed;
  return containing;
}

// Entry texts that the effect spells otherwise than a user types them: the label stays the
// effect's own, and the usual spelling is taken for it too.
struct EntrySpelling {
  const char* label;
  const char* spelling;
};
constexpr EntrySpelling kEntrySpellings[] = {{"Ocatve", "Octave"}};

// The other spelling taken for an entry's text, or null.
const char* OtherSpelling(const std::string& text) {
  for (const EntrySpelling& known : kEntrySpellings)
    if (Trimmed(text) == known.label) return known.spelling;
  return nullptr;
}

// The entries listed, or every entry of the control when none are.
std::string EntryList(const RegisteredControl& control,
                      const std::vector<const RegisteredControl::Entry*>& listed) {
  std::string out;
  for (const RegisteredControl::Entry& entry : control.entries) {
    // Entries are told apart by address, so the pointers in listed must point into this control's
    // own entries; copies would not be found.
    if (!listed.empty() && std::find(listed.begin(), listed.end(), &entry) == listed.end())
      continue;
    const char* spelling = OtherSpelling(entry.text);
    out += (out.empty() ? "" : ", ") + Quote(entry.text) +
           (spelling != nullptr ? " (or " + Quote(spelling) + ")" : std::string()) + " (" +
           std::to_string(entry.value) + ")";
  }
  return out;
}

template <typename T>
std::vector<uint8_t> Bytes(const T& value) {
  // The size follows the argument's type, 4 bytes for an int32_t and 8 for a double, so callers
  // must pass the type that the control's value form has.
  std::vector<uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

std::invalid_argument BadValue(const RegisteredControl& control, const std::string& text,
                               const std::string& expected) {
  return std::invalid_argument("invalid value " + Quote(text) + " for control " +
                               std::to_string(control.record.controlId) + " " +
                               Quote(control.Label()) + ": expected " + expected);
}

// An entry by its exact text (or the other spelling of it) or exact value first; only when neither
// matches, by the start of its text or a part of it found in one entry only. So "1" is the entry of
// value 1, although it is also the start of "12th Octave".
std::vector<uint8_t> EncodeList(const RegisteredControl& control, const std::string& text) {
  using Entry = RegisteredControl::Entry;
  const std::string wanted = Lower(Trimmed(text));
  int32_t value = 0;
  const bool numeric = ParseInteger(Trimmed(text), value);
  std::vector<const Entry*> exact;
  for (const Entry& entry : control.entries) {
    const char* spelling = OtherSpelling(entry.text);
    // All hits are collected: a number can be the text of one entry and the value of another, and
    // then the input is refused as ambiguous instead of taking the first.
    if (Lower(Trimmed(entry.text)) == wanted || (numeric && entry.value == value) ||
        (spelling != nullptr && Lower(spelling) == wanted))
      exact.push_back(&entry);
  }
  // The fallback searches the effect's own texts, so the other spelling counts only when typed in
  // full. Blank input finds nothing here and ends in the error that lists all entries.
  const std::vector<const Entry*> matches =
      !exact.empty() ? exact
                     : Match(
                           control.entries, text, [](const Entry& e) { return e.text; }, true);
  if (matches.size() == 1) return Bytes(matches.front()->value);
  if (matches.size() > 1)
    throw BadValue(control, text, "one entry; it may be " + EntryList(control, matches));
  throw BadValue(control, text, "one of " + EntryList(control, {}));
}

std::vector<uint8_t> EncodeSwitch(const RegisteredControl& control, const std::string& text) {
  const std::string word = Lower(Trimmed(text));
  if (word == "on" || word == "1" || word == "yes" || word == "true") return Bytes(int32_t{1});
  if (word == "off" || word == "0" || word == "no" || word == "false") return Bytes(int32_t{0});
  throw BadValue(control, text, "on or off");
}

std::vector<uint8_t> EncodeTriple(const RegisteredControl& control, const std::string& text) {
  double triple[3] = {};
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const size_t comma = text.find(',', start);
    const bool last = i == 2;
    // The first two numbers must end at a comma and the third at the end of the text: "1,2" fails
    // at i = 1 and "1,2,3,4" at i = 2. For "6000,0,4" the pieces start at 0, 5 and 7; on the last
    // one comma is npos and substr stops at the end.
    if (last != (comma == std::string::npos) ||
        !ParseFinite(Trimmed(text.substr(start, comma - start)), triple[i]))
      throw BadValue(control, text, "frequency,gain,order (three numbers, as 6000,0,4)");
    start = comma + 1;
  }
  std::vector<uint8_t> bytes(sizeof triple);
  std::memcpy(bytes.data(), triple, sizeof triple);
  return bytes;
}

}  // namespace

ControlSetting ParseControlSetting(const std::string& argument) {
  const size_t equals = argument.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == argument.size())
    throw std::invalid_argument("--set needs ID=VALUE or LABEL=VALUE, not " + Quote(argument));
  return {argument.substr(0, equals), argument.substr(equals + 1)};
}

const RegisteredControl& FindSettingControl(const std::vector<RegisteredControl>& controls,
                                            const std::string& name) {
  int32_t id = 0;
  // A name that parses as an integer is an id and nothing else; there is no second try as a label,
  // so a label that starts with digits needs more than those digits.
  if (ParseInteger(Trimmed(name), id)) {
    for (const RegisteredControl& control : controls)
      if (control.record.controlId == id) return control;
    throw std::invalid_argument("no control with id " + std::to_string(id) +
                                " (run 'xarphost info' for the list)");
  }
  const auto matches = Match(controls, name, [](const RegisteredControl& c) { return c.Label(); });
  if (matches.size() == 1) return *matches.front();
  if (matches.empty())
    throw std::invalid_argument("no control is labelled " + Quote(name) +
                                " (run 'xarphost info' for the list)");
  // Reached also when several controls share one full label; no longer prefix can tell these
  // apart, but an id can.
  std::string candidates;
  for (const RegisteredControl* control : matches)
    candidates += (candidates.empty() ? "" : ", ") + Quote(control->Label());
  throw std::invalid_argument(Quote(name) + " is ambiguous: it may be " + candidates);
}

std::vector<uint8_t> EncodeSettingValue(const RegisteredControl& control, const std::string& text) {
  switch (control.record.valueType) {
    case VT_INT: {
      if (control.infoKind == INFO_LIST) return EncodeList(control, text);
      int32_t value = 0;
      if (!ParseInteger(Trimmed(text), value)) throw BadValue(control, text, "an integer");
      return Bytes(value);
    }
    case VT_DOUBLE: {
      double value = 0;
      if (!ParseFinite(Trimmed(text), value)) throw BadValue(control, text, "a finite number");
      return Bytes(value);
    }
    case VT_SWITCH:
      return EncodeSwitch(control, text);
    case VT_DOUBLE3:
      return EncodeTriple(control, text);
    // VT_TEXT ends here too: a text control can be read but not set.
    default:
      throw std::invalid_argument("control " + std::to_string(control.record.controlId) + " " +
                                  Quote(control.Label()) + " cannot be set (it shows " +
                                  ControlTypeName(control) + ")");
  }
}

const ControlInfo* FindHiddenSettingControl(const std::string& name) {
  const std::string trimmed = Trimmed(name);
  int32_t id = 0;
  const ControlInfo* control =
      ParseInteger(trimmed, id) ? FindControl(id) : FindControlBySymbol(trimmed);
  // Null is the normal answer for a control that hosts do show, and sends ResolveSettings on to
  // the registered ones. The symbol is looked up as typed, apart from outer blanks.
  if (control == nullptr || control->presentation != Presentation::Hidden ||
      control->doubleField == nullptr)
    return nullptr;
  return control;
}

std::vector<ResolvedSetting> ResolveSettings(const std::vector<RegisteredControl>& controls,
                                             const std::vector<ControlSetting>& settings) {
  std::vector<ResolvedSetting> resolved;
  for (const ControlSetting& setting : settings) {
    if (const ControlInfo* hidden = FindHiddenSettingControl(setting.name)) {
      double value = 0;
      if (!ParseFinite(Trimmed(setting.value), value))
        throw std::invalid_argument("invalid value " + Quote(setting.value) + " for control " +
                                    Quote(hidden->symbol) + ": it takes a finite number");
      resolved.push_back({hidden->id, hidden->symbol, Bytes(value)});
      continue;
    }
    const RegisteredControl& control = FindSettingControl(controls, setting.name);
    // Order and repeats are kept, and each result owns its label and bytes, so it does not depend
    // on controls afterwards.
    resolved.push_back(
        {control.record.controlId, control.Label(), EncodeSettingValue(control, setting.value)});
  }
  return resolved;
}

namespace {

// Why the effect took another value than the one asked for, as far as the host can tell.
std::string ChangeReason(const RegisteredControl& control, const uint8_t* asked) {
  // The frame size is tested first, since its power-of-two rule explains a change even inside a
  // range: 1000 lies between 16 and 16384 but is no power of two.
  if (control.record.controlId == kFrameSizeControl)
    return "the internal frame is a power of two from 16 to 16384, at most the host frame";
  const bool number = control.record.valueType == VT_INT || control.record.valueType == VT_DOUBLE;
  if (control.infoKind == INFO_RANGE && number) {
    double value = 0;
    if (control.record.valueType == VT_INT) {
      int32_t integer = 0;
      std::memcpy(&integer, asked, sizeof integer);
      value = integer;
    } else {
      std::memcpy(&value, asked, sizeof value);
    }
    // With a range of -48 .. 48, asking for 60 gives the first reason; 40 lies inside, so a change
    // to it is put down to narrower limits of the effect.
    if (value < control.range.minimum || value > control.range.maximum)
      return "outside its range " + RangeText(control);
    return "the effect's own limits are narrower than the range " + RangeText(control) +
           " that its panel shows";
  }
  if (control.record.valueType == VT_DOUBLE3)
    return "the effect limits the frequency to 1 Hz .. half the sample rate less 1 Hz, the gain "
           "to -48 .. 48 dB and the order to 1 .. 10";
  return "it is beyond the effect's own limits";
}

}  // namespace

AppliedSetting ApplySetting(HostedEffect& host, const ResolvedSetting& setting) {
  // The effect may write a limited value back into the caller's buffer; give it a copy.
  alignas(8) uint8_t value[kTextValueSize] = {};
  // setting.value must fit in kTextValueSize bytes; the encoders above make 4, 8 or 24 of them.
  std::memcpy(value, setting.value.data(), setting.value.size());
  host.SetControlValue(setting.controlId, value);
  const RegisteredControl* control = host.FindControl(setting.controlId);
  // A control that no host shows is a number, read back as such.
  std::string readBack = control != nullptr ? ReadControlValue(host, *control)
                                            : FormatNumber(host.GetDouble(setting.controlId));
  AppliedSetting applied;
  // A push button has no value to read back; say what was done.
  if (control != nullptr && control->infoKind == INFO_BUTTON) {
    // On a little-endian machine the low byte comes first, so the int32_t 1 of EncodeSwitch makes
    // value[0] 1.
    readBack = value[0] != 0 ? "pressed" : "not pressed";
  } else if (control != nullptr) {
    // Rebuilt from the setting, because value may by now hold the limited number and would then
    // hide the change.
    alignas(8) uint8_t asked[kTextValueSize] = {};
    std::memcpy(asked, setting.value.data(), setting.value.size());
    // Both sides go through FormatControlValue, so they are compared in one form, and as
    // FormatNumber keeps full precision, even a small change in a double shows.
    const std::string askedText = FormatControlValue(*control, asked);
    if (askedText != readBack)
      applied.warning = "warning: " + Quote(control->Label()) + " " + askedText +
                        " was changed by the effect to " + readBack + ": " +
                        ChangeReason(*control, asked);
  }
  const std::string label = control != nullptr ? control->Label() : setting.label;
  applied.echo = "set " + std::to_string(setting.controlId) + " " + Quote(label) + " = " + readBack;
  return applied;
}
