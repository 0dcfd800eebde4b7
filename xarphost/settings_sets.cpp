/*
 * Applies a settings set to a hosted effect and words the outcome, or the sets themselves, as
 * text. HostedTarget lets the shared ApplySettingsSet reach the effect; the list of asked and
 * read-back values it returns becomes the log. The log and the description of the sets draw on the
 * same helpers for labels and values, so a control reads alike in both.
 */
#include "xarphost/settings_sets.h"

#include <cmath>

#include "binding/settings_application.h"
#include "controls/control_catalogue.h"
#include "controls/control_ids.h"
#include "xarphost/hosting/control_panel.h"

namespace {

const char kHistoryLabel[] = "PSD Est History Len";

// The controls of a hosted effect, set and read through its table of operations.
class HostedTarget : public SettingsTarget {
 public:
  explicit HostedTarget(HostedEffect& host) : host_(host) {}
  void SetInt(int32_t id, int32_t value) override { host_.SetInt(id, value); }
  void SetDouble(int32_t id, double value) override { host_.SetDouble(id, value); }
  int32_t GetInt(int32_t id) override { return host_.GetInt(id); }
  double GetDouble(int32_t id) override { return host_.GetDouble(id); }

 private:
  // Not owned: the effect must outlive this adapter, which ApplySettingsSet below keeps as a
  // local.
  HostedEffect& host_;
};

std::string Quoted(const std::string& label) {
  return "\"" + label + "\"";
}

// The control's label on the effect's panel, the history's without the range of frames; a
// control that no host shows goes by its symbol.
std::string LabelOf(int32_t id) {
  // The result is dereferenced unchecked, so the id must be one that the control catalogue holds.
  const ControlInfo& control = *FindControl(id);
  if (control.label != nullptr) return control.label;
  return id == kHistoryControl ? kHistoryLabel : control.symbol;
}

// A value as the panel shows it: a list entry by its text, an integer control as an integer.
std::string ValueText(int32_t id, double value) {
  const ControlInfo& control = *FindControl(id);
  if (control.form == ValueForm::Double) return FormatNumber(value);
  // The match is exact. A value that equals no entry falls through and is printed as an integer,
  // so an unexpected read-back still shows up in the log.
  if (control.entries != nullptr) {
    for (int e = 0; e < control.entries->count; ++e)
      if (control.entries->values[e] == value) return control.entries->texts[e];
  }
  return std::to_string(static_cast<int32_t>(value));
}

// One line per control; a second, a warning, when the effect took another value than asked.
void AppendLog(std::string* log, const AppliedValue& applied, const std::string& askedNote) {
  const std::string label = Quoted(LabelOf(applied.controlId));
  const std::string asked = ValueText(applied.controlId, applied.asked);
  const std::string readBack = ValueText(applied.controlId, applied.readBack);
  *log += "  " + label + " (" + std::to_string(applied.controlId) + ") = " + asked + askedNote +
          ", read back " + readBack + "\n";
  // The texts are compared, not the numbers, so a difference too small to show in print gives no
  // warning.
  if (asked == readBack) return;
  *log += "warning: " + label + " " + asked + " was changed by the effect to " + readBack +
          (applied.controlId == kFrameSizeControl ? ": the internal frame is at most the host frame"
                                                  : ": it is beyond the effect's own limits") +
          "\n";
}

// Lists the sizes in the set's order, for example "512 at 44100 Hz, the rate's own size
// elsewhere"; a set without sizes gives the last phrase alone.
std::string FrameSizeRuleText(const SettingsSet& set) {
  std::string text;
  for (const FrameSizeAtRate& size : set.frameSizes)
    text += (text.empty() ? "" : ", ") + std::to_string(size.frameSize) + " at " +
            std::to_string(size.sampleRate) + " Hz";
  return text + (text.empty() ? "" : ", ") + "the rate's own size elsewhere";
}

}  // namespace

void ApplySettingsSet(HostedEffect& host, const SettingsSet& set, int32_t sampleRate,
                      std::string* log) {
  HostedTarget target(host);
  // The settings are applied whether or not a log is wanted, and logging starts after the last
  // one, so an exception from here leaves the log untouched.
  const std::vector<AppliedValue> applied = ApplySettingsSet(target, set, sampleRate);
  if (log == nullptr) return;
  for (const AppliedValue& value : applied)
    AppendLog(log, value,
              value.controlId == kHistoryControl ? " (" + FormatNumber(set.historySeconds) + " s)"
                                                 : std::string());
}

std::string DescribeSettingsSets() {
  std::string out = "Settings sets (xarphost process --settings NAME):\n";
  for (const SettingsSet& set : SettingsSets()) {
    out += "\n" + set.name + ": " + set.description + "\n";
    out += "  " + Quoted(LabelOf(kFrameSizeControl)) + " (" + std::to_string(kFrameSizeControl) +
           ") = " + FrameSizeRuleText(set) + "\n";
    // With 1 s, fs = 48000 and N = 1024 the printed rule gives floor(46.875 + 0.5) = 47 frames.
    out += "  " + Quoted(kHistoryLabel) + " (" + std::to_string(kHistoryControl) +
           ") = " + FormatNumber(set.historySeconds) + " s of frames: floor(" +
           FormatNumber(set.historySeconds) + " * fs / N + 0.5), at least 1\n";
    for (const SettingValue& value : set.values)
      out += "  " + Quoted(LabelOf(value.controlId)) + " (" + std::to_string(value.controlId) +
             ") = " + ValueText(value.controlId, value.value) + "\n";
    if (set.leadInSeconds > 0.0)
      out += "  lead-in: " + FormatNumber(set.leadInSeconds) +
             " s (offline: the noise learnt on the recording's opening before the output)\n";
    if (!set.changes.empty()) {
      out += "  Changed: ";
      // Each line break in the text is followed by four spaces, which keeps later lines indented
      // under "Changed:".
      for (char c : set.changes) out += c == '\n' ? std::string("\n    ") : std::string(1, c);
      out += "\n";
    }
  }
  return out;
}
