// libFuzzer entry point for xarphost's command line: the input is the arguments after
// "process", separated by zero bytes. ParseProcessOptions either refuses them with
// std::invalid_argument or gives options within their rules: a host frame that is a power
// of two from 16 to 65536, 1 to 256 jobs, a known settings set, a preset A, B or C, inputs and
// one output or an output folder, and each --set split into a name and a value. Every --set is
// then resolved against the controls of the effect itself (linked into the fuzzer) and applied:
// the value takes the size of the control's form, a list's value is one of its entries', and a
// warning names a value that the effect changed. Anything else is a finding.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/kr_effect.h"
#include "xarphost/cli/process_options.h"
#include "xarphost/hosting/control_setting.h"
#include "xarphost/hosting/hosted_effect.h"
#include "xarphost/hosting/plugin_library.h"
#include "xarphost/settings_sets.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "options: %s\n", what);
  __builtin_trap();
}

std::vector<std::string> Arguments(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments(1);
  for (size_t i = 0; i < size && arguments.size() <= 64; ++i) {
    if (data[i] == 0)
      arguments.emplace_back();
    else
      arguments.back() += static_cast<char>(data[i]);
  }
  return arguments;
}

void CheckOptions(const ProcessOptions& options) {
  const int32_t frame = options.request.hostFrameSize;
  if (frame < 16 || frame > 65536 || (frame & (frame - 1)) != 0) Fail("a host frame size");
  if (options.jobs < 1 || options.jobs > 256) Fail("a job count");
  const char preset = options.request.preset;
  if (preset != 0 && preset != 'A' && preset != 'B' && preset != 'C') Fail("a preset");
  if (!options.request.settingsSet.empty() &&
      FindSettingsSet(options.request.settingsSet) == nullptr)
    Fail("an unknown settings set");
  if (options.inputs.empty()) Fail("no input");
  if (options.outDir.empty() && (options.inputs.size() != 1 || options.output.empty()))
    Fail("one input without its output");
  if (options.jsonPath == "-" && options.output == "-")
    Fail("the summary and the audio on one stream");
  for (const ControlSetting& setting : options.request.settings)
    if (setting.name.empty() || setting.value.empty()) Fail("a --set without name or value");
}

size_t FormSize(const RegisteredControl& control) {
  switch (control.record.valueType) {
    case VT_DOUBLE:
      return sizeof(double);
    case VT_DOUBLE3:
      return 3 * sizeof(double);
    default:
      return sizeof(int32_t);
  }
}

// Each --set resolved against the effect's own panel and applied to it.
void ApplyToEffect(const std::vector<ControlSetting>& settings) {
  static const PluginLibrary library("the linked effect", KRXARPDefProps, LoadEffect, UnLoadEffect);
  HostedEffect host(library, HostConfig{});
  host.DefineControls();
  for (const ControlSetting& setting : settings) {
    const RegisteredControl* control = nullptr;
    std::vector<uint8_t> value;
    try {
      control = &FindSettingControl(host.controls(), setting.name);
      value = EncodeSettingValue(*control, setting.value);
    } catch (const std::invalid_argument&) {
      continue;
    }
    if (value.size() != FormSize(*control)) Fail("a value of the wrong size for its control");
    if (control->infoKind == INFO_LIST) {
      int32_t chosen = 0;
      std::memcpy(&chosen, value.data(), sizeof chosen);
      bool listed = false;
      for (const RegisteredControl::Entry& entry : control->entries)
        listed = listed || entry.value == chosen;
      if (!listed) Fail("a list value that is no entry's");
    }
    const AppliedSetting applied =
        ApplySetting(host, {control->record.controlId, control->Label(), value});
    if (applied.echo.rfind("set ", 0) != 0) Fail("an echo that does not say what was set");
    if (!applied.warning.empty() && applied.warning.rfind("warning: ", 0) != 0)
      Fail("a warning that does not say so");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ProcessOptions options;
  try {
    options = ParseProcessOptions(Arguments(data, size));
  } catch (const std::invalid_argument&) {
    return 0;
  }
  CheckOptions(options);
  if (!options.request.settings.empty()) ApplyToEffect(options.request.settings);
  return 0;
}
