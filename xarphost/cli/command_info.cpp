// xarphost info: the effect library's default properties, the effect's name and pins, and its
// control panel, as a host sees them after creating one effect.
#include <cstdio>
#include <stdexcept>

#include "xarphost/cli/commands.h"
#include "xarphost/hosting/control_panel.h"
#include "xarphost/hosting/effect_limits.h"
#include "xarphost/hosting/hosted_effect.h"
#include "xarphost/hosting/number_text.h"
#include "xarphost/hosting/plugin_library.h"

namespace {

const char kUsage[] = "usage: xarphost info [--rate R] [--frame H] [--sample-type T] [PLUGIN]\n";

// An option that isn't given leaves its field of config at HostConfig's own default; an empty
// plugin stands for "none named" until ParseInfoOptions fills in the default path.
struct InfoOptions {
  HostConfig config;
  std::string plugin;
};

// Reads the arguments in one pass and throws std::invalid_argument for a bad one, which
// RunInfoCommand answers with the usage text. A repeated option overwrites the earlier value.
InfoOptions ParseInfoOptions(const std::vector<std::string>& arguments) {
  InfoOptions options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Points at the config field that the option sets, or is null when the argument is a plug-in
    // path or an unknown option.
    int32_t* target = argument == "--rate"          ? &options.config.sampleRate
                      : argument == "--frame"       ? &options.config.frameSize
                      : argument == "--sample-type" ? &options.config.sampleType
                                                    : nullptr;
    if (target != nullptr) {
      if (i + 1 >= arguments.size() || !ParseInteger(arguments[i + 1], *target))
        throw std::invalid_argument(argument + " needs an integer value");
      // Steps over the value just read: for "--rate 48000 X", i goes from 0 to 1 here and the loop
      // moves on to X at 2.
      ++i;
    } else if (!argument.empty() && argument[0] == '-') {
      // A lone "-" ends up here too, so it can't name a plug-in.
      throw std::invalid_argument("unknown option " + argument);
    } else if (options.plugin.empty()) {
      options.plugin = argument;
    } else {
      throw std::invalid_argument("more than one plug-in given");
    }
  }
  if (options.plugin.empty()) options.plugin = DefaultPluginPath();
  return options;
}

// Joins the names of pins 0 to count - 1 with commas; direction is 0 for inputs and 1 for outputs.
// A count of zero or less gives an empty string.
std::string PinList(HostedEffect& host, int32_t direction, int32_t count) {
  std::string out;
  for (int32_t index = 0; index < count; ++index) {
    // Zeroed anew for each pin, so no text carries over from the pin before.
    char name[kTextValueSize] = {};
    host.GetPinName(index, direction, name);
    out += (index > 0 ? ", " : "") + std::string(name);
  }
  return out;
}

}  // namespace

int RunInfoCommand(const std::vector<std::string>& arguments) {
  // Help counts only as the sole argument; beside others it goes to the parser, which rejects it.
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::printf("%s", kUsage);
    return kExitSuccess;
  }
  InfoOptions options;
  try {
    options = ParseInfoOptions(arguments);
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "xarphost info: %s\n%s", error.what(), kUsage);
    return kExitError;
  }
  try {
    const PluginLibrary library(options.plugin);
    char name[64] = {};
    int32_t value = 0;
    DefaultProps props{};
    library.defProps(name, &value, &props);
    std::printf("Library: %s\n", library.path().c_str());
    std::printf("KRXARPDefProps: name \"%s\", value %d, props %d, %d, %d, %d\n", name, value,
                props.words[0], props.words[1], props.words[3], props.words[4]);

    // Declared after library, so the effect is destroyed before the library it was created from.
    const std::unique_ptr<HostedEffect> effect = CreateEffect(library, options.config);
    HostedEffect& host = *effect;
    char effectName[64] = {};
    host.GetEffectName(effectName);
    std::printf("Effect: \"%s\" (host frame %d, sample rate %d Hz, sample type %d)\n", effectName,
                options.config.frameSize, options.config.sampleRate, options.config.sampleType);
    host.DefineControls();
    const RegisteredControl* channels = host.FindControl(13);
    // Without control 13 two channels are assumed, which lists inputs 0 and 1 and, with the two
    // extra output pins, outputs 0 to 3.
    const int32_t channelCount = channels != nullptr ? host.GetInt(13) : 2;
    std::printf("Inputs: %s\n", PinList(host, 0, channelCount).c_str());
    std::printf("Outputs: %s\n", PinList(host, 1, channelCount + 2).c_str());
    std::printf("%s", FormatControlPanel(host).c_str());
    return kExitSuccess;
  } catch (const std::exception& error) {
    // Lines printed before the failure stay on standard output, so only the exit code tells
    // whether the report is whole.
    std::fprintf(stderr, "xarphost info: %s\n", error.what());
    return kExitError;
  }
}
