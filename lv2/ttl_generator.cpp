// Writes the LV2 bundle's descriptions at build time, so that the ports cannot drift from the
// effect's own controls:
//   manifest.ttl   the plug-in variants and their presets
//   VoxClean.ttl   every variant with its ports: labels, ranges, list entries and one-line
//                  descriptions from the control catalogue (the table a host's panel is built
//                  from), defaults those of the start set (lv2/set_ports.h) over the settings of a
//                  fresh engine at 48 kHz as its controls read them back, plus the latency output
//                  and the audio ports
//   presets.ttl    "defaults" (the effect's own), and one preset per named settings set
//
//   ttl_generator OUTPUT_DIR BINARY_NAME
//   ttl_generator --port-table      prints the README's table of the ports (Markdown)
//   ttl_generator --latency-table   prints the README's table of the latency at each rate
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/settings_sets.h"
#include "binding/unheard_reports.h"
#include "controls/controls.h"
#include "engine/engine.h"
#include "lv2/control_ports.h"
#include "lv2/effect_readback.h"
#include "lv2/plugin_uris.h"
#include "lv2/set_ports.h"

namespace {

constexpr int32_t kDescriptionRate = 48000;

struct ListChoice {
  std::string text;
  int32_t value;
};

// One control as the effect's catalogue gives it to a host's panel.
struct Registered {
  int32_t id = 0;
  std::string label;
  const ControlInfo* info = nullptr;
  bool hasRange = false;
  double minimum = 0, maximum = 0;
  std::vector<ListChoice> choices;
};

std::vector<Registered> registered;

// The registered controls of the catalogue, labels as at rate fs with frame size N.
void ReadCatalogue(int32_t fs, int32_t N) {
  for (int i = 0; i < ShownControlCount(); ++i) {
    const ControlInfo& info = ShownControl(i);
    Registered control;
    control.id = info.id;
    control.label = info.label != nullptr ? info.label : HistoryLabel(fs, N);
    control.info = &info;
    if (info.presentation == Presentation::Range) {
      control.hasRange = true;
      control.minimum = info.shownMinimum;
      control.maximum = info.shownMaximum;
    } else if (info.presentation == Presentation::List) {
      for (int e = 0; e < info.entries->count; ++e)
        control.choices.push_back({info.entries->texts[e], info.entries->values[e]});
    }
    registered.push_back(control);
  }
}

const Registered& FindRegistered(int32_t id) {
  for (const Registered& control : registered)
    if (control.id == id) return control;
  throw std::runtime_error("control " + std::to_string(id) + " is not registered");
}

// The shortest decimal that reads back as the same double; whole numbers without an exponent.
std::string Number(double value) {
  char text[64];
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The label of the history control without the frame range, which follows the rate.
std::string HistoryName(const std::string& label) {
  return label.substr(0, label.find(" ("));
}

// "HP Freq / Gain / Order" gives "HP Freq", "HP Gain" and "HP Order".
std::string ShelfName(const std::string& label, int component) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = label.find(" / ", start)) != std::string::npos; start = end + 3)
    parts.push_back(label.substr(start, end - start));
  parts.push_back(label.substr(start));
  if (parts.size() != 3) throw std::runtime_error("not a triple label: " + label);
  if (component == 0) return parts[0];
  return parts[0].substr(0, parts[0].find(' ')) + " " + parts[component];
}

// The ports' ranges where the panel gives none or a bound the effect does not take: the effect
// limits "Bias Comp Factor" to 50, and a slider needs an upper end.
struct RangeOverride {
  int32_t id;
  double minimum, maximum;
};
const RangeOverride kRangeOverrides[] = {{9, 1, 50}, {12, 0, 100}, {2, 0, 10}, {3, 0, 10}};

// The by-rate choices of the named sets, for a port's comment: "; -1: as speech; -2: as ...".
std::string ByRateChoices(const std::vector<SettingsSet>& sets) {
  std::string text;
  for (size_t k = 0; k < sets.size(); ++k)
    text += "; " + std::to_string(-static_cast<int>(k + 1)) + ": as " + sets[k].name;
  return text;
}

struct PortText {
  std::string name;
  std::string comment;
  double minimum = 0, maximum = 0;
  bool integer = false;
  std::vector<std::string> properties;  // further lv2:portProperty values
  std::vector<std::pair<double, std::string>> scalePoints;
  std::string unit;
};

PortText DescribePort(const ControlPort& port) {
  const Registered& control = FindRegistered(port.controlId);
  PortText text;
  text.name = control.label;
  const int component = PortComponent(port);
  const char* description =
      component < 0 ? control.info->description : control.info->components[component].description;
  if (description == nullptr)
    throw std::runtime_error("control " + std::to_string(port.controlId) + " (" + control.label +
                             ") says nothing of what it does");
  text.comment = description;
  const std::vector<SettingsSet>& sets = SettingsSets();
  const int setCount = static_cast<int>(sets.size());
  switch (port.kind) {
    case PortKind::Number:
      if (control.hasRange) {
        text.minimum = control.minimum;
        text.maximum = control.maximum;
      }
      for (const RangeOverride& range : kRangeOverrides) {
        if (range.id != port.controlId) continue;
        text.minimum = range.minimum;
        text.maximum = range.maximum;
      }
      break;
    case PortKind::List:
      text.integer = true;
      text.properties.push_back("lv2:enumeration");
      text.minimum = text.maximum = control.choices.at(0).value;
      for (const ListChoice& choice : control.choices) {
        text.scalePoints.emplace_back(choice.value, choice.text);
        text.minimum = std::min<double>(text.minimum, choice.value);
        text.maximum = std::max<double>(text.maximum, choice.value);
      }
      break;
    case PortKind::Toggle:
      text.properties.push_back("lv2:toggled");
      text.maximum = 1;
      break;
    case PortKind::Trigger:
      text.properties.push_back("lv2:toggled");
      text.properties.push_back("pprops:trigger");
      text.maximum = 1;
      break;
    case PortKind::ShelfFrequency:
      text.name = ShelfName(control.label, 0);
      // The effect takes 1 Hz up to fs/2 - 1: 23999 Hz at 48 kHz.
      text.minimum = 1;
      text.maximum = kDescriptionRate / 2 - 1;
      text.unit = "units:hz";
      text.properties.push_back("pprops:logarithmic");
      break;
    case PortKind::ShelfGain:
      text.name = ShelfName(control.label, 1);
      text.minimum = -48;
      text.maximum = 48;
      text.unit = "units:db";
      break;
    case PortKind::ShelfOrder:
      text.name = ShelfName(control.label, 2);
      text.integer = true;
      text.minimum = 1;
      text.maximum = 10;
      break;
    case PortKind::FrameSize:
      text.integer = true;
      text.properties.push_back("lv2:enumeration");
      text.minimum = -setCount;
      text.maximum = kMaxFrameSize;
      text.scalePoints.emplace_back(0, "By rate");
      for (int k = 0; k < setCount; ++k)
        text.scalePoints.emplace_back(-(k + 1), "By rate (" + sets[k].name + ")");
      for (int n = kMinFrameSize; n <= kMaxFrameSize; n *= 2)
        text.scalePoints.emplace_back(n, std::to_string(n));
      text.comment += "; 0: by rate, the effect's own" + ByRateChoices(sets);
      break;
    case PortKind::History:
      text.name = HistoryName(control.label);
      text.integer = true;
      text.minimum = -setCount;
      text.maximum = kMaxHistory;
      text.scalePoints.emplace_back(0, "By rate (1.5 s)");
      for (int k = 0; k < setCount; ++k) {
        const SettingsSet& set = sets[k];
        text.scalePoints.emplace_back(
            -(k + 1), "By rate (" + set.name + ", " + Number(set.historySeconds) + " s)");
      }
      text.comment += "; 0: by rate, 1.5 s of frames" + ByRateChoices(sets);
      break;
  }
  if (control.label.find("[dB]") != std::string::npos) text.unit = "units:db";
  if (control.label.find("[sec]") != std::string::npos) text.unit = "units:s";
  if (text.integer) text.properties.insert(text.properties.begin(), "lv2:integer");
  return text;
}

void WriteControlPort(std::ostream& out, int index, const ControlPort& port, double value) {
  const PortText text = DescribePort(port);
  out << "    a lv2:InputPort , lv2:ControlPort ;\n"
      << "    lv2:index " << index << " ;\n"
      << "    lv2:symbol " << Quoted(PortSymbol(port)) << " ;\n"
      << "    lv2:name " << Quoted(text.name) << " ;\n"
      << "    rdfs:comment " << Quoted(text.comment) << " ;\n"
      << "    lv2:default " << Number(value) << " ;\n"
      << "    lv2:minimum " << Number(text.minimum) << " ;\n"
      << "    lv2:maximum " << Number(text.maximum);
  for (const std::string& property : text.properties)
    out << " ;\n    lv2:portProperty " << property;
  if (!text.unit.empty()) out << " ;\n    units:unit " << text.unit;
  for (const auto& point : text.scalePoints)
    out << " ;\n    lv2:scalePoint [ rdfs:label " << Quoted(point.second) << " ; rdf:value "
        << Number(point.first) << " ]";
  out << "\n";
}

const char kPrefixes[] =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

struct Preset {
  std::string name;
  std::string description;
  PortValues ports;
  // The settings that no port carries and that a preset sets (the quiet level and the low
  // bands' bias), as the plug-in's state properties.
  HiddenSettings hidden;
};

std::string PresetUri(const char* pluginUri, const std::string& name) {
  return std::string(pluginUri) + ":preset:" + name;
}

// The effect's own defaults, then every named set over them.
std::vector<Preset> MakePresets(const PortValues& own) {
  const HiddenSettings ownHidden;
  std::vector<Preset> presets = {{"defaults", "the effect's own defaults", own, ownHidden}};
  const std::vector<SettingsSet>& sets = SettingsSets();
  for (size_t k = 0; k < sets.size(); ++k) {
    for (const SettingValue& entry : sets[k].values)
      if (SetValuePort(entry.controlId) < 0 && !SetValueInState(entry.controlId))
        throw std::runtime_error("settings set " + sets[k].name + ": control " +
                                 std::to_string(entry.controlId) + " has no port");
    presets.push_back({sets[k].name, sets[k].description, SetPortValues(own, k),
                       SetHiddenValues(ownHidden, k)});
  }
  return presets;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// The effect's own settings as a fresh effect's controls read them back at the description's
// rate; the catalogue read at that rate and checked against the port table.
PortValues ReadOwnDefaults() {
  Engine engine;
  engine.settings = DefaultSettings(kDescriptionRate);
  UnheardReports reports;
  Controls controls(engine, reports);
  ReadCatalogue(kDescriptionRate, engine.settings.internalFrameSize);

  // Every registered control has a port, or is left out on purpose.
  for (const Registered& control : registered) {
    const bool leftOut = control.id == 27 || control.id == 28 || control.id == 29 ||
                         control.id == 13;  // presets stand for the buttons; fixed channels
    bool hasPort = false;
    for (const ControlPort& port : kControlPorts) hasPort = hasPort || port.controlId == control.id;
    if (hasPort == leftOut)
      throw std::runtime_error("control " + std::to_string(control.id) + " (" + control.label +
                               ") and the port table disagree");
  }
  return ReadEffectSettings(controls).ports;
}

void Generate(const std::string& directory, const std::string& binary) {
  const PortValues own = ReadOwnDefaults();
  const std::vector<Preset> presets = MakePresets(own);
  const PortValues defaults = SetPortValues(own, StartSetIndex());
  std::ostringstream manifest, plugins, presetText;
  manifest << kPrefixes;
  plugins << kPrefixes;
  presetText << kPrefixes;
  for (const PluginVariant& variant : kVariants) {
    const char* uri = variant.uri;
    const int channels = variant.audioPorts;
    manifest << "<" << uri << ">\n    a lv2:Plugin ;\n    lv2:binary <" << binary << "> ;\n"
             << "    rdfs:seeAlso <VoxClean.ttl> .\n\n";
    for (const Preset& preset : presets)
      manifest << "<" << PresetUri(uri, preset.name) << ">\n    a pset:Preset ;\n"
               << "    lv2:appliesTo <" << uri << "> ;\n    rdfs:seeAlso <presets.ttl> .\n\n";

    plugins << "<" << uri << ">\n    a lv2:Plugin , lv2:FilterPlugin ;\n"
            << "    doap:name " << Quoted(variant.name) << " ;\n"
            << "    rdfs:comment "
            << Quoted(channels == 1
                          ? "Removes stationary background noise from speech on one microphone."
                          : "Removes stationary background noise from speech on " +
                                std::to_string(channels) +
                                " microphones with one gain for all of them.")
            << " ;\n"
            << "    lv2:optionalFeature lv2:hardRTCapable , work:schedule , urid:map ;\n"
            << "    lv2:extensionData work:interface , state:interface ;\n"
            << "    lv2:port [\n";
    int index = 0;
    for (; index < kControlPortCount; ++index) {
      WriteControlPort(plugins, index, kControlPorts[index], defaults.value[index]);
      plugins << "  ] , [\n";
    }
    plugins << "    a lv2:OutputPort , lv2:ControlPort ;\n"
            << "    lv2:index " << index++ << " ;\n"
            << "    lv2:symbol \"latency\" ;\n    lv2:name \"Latency\" ;\n"
            << "    rdfs:comment \"the delay from input to output in samples: twice the internal "
               "frame\" ;\n"
            << "    lv2:designation lv2:latency ;\n"
            << "    lv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
            << "    lv2:minimum 0 ;\n    lv2:maximum " << 2 * kMaxFrameSize << " ;\n"
            << "    units:unit units:frame\n";
    for (const char* direction : {"In", "Out"}) {
      for (int c = 0; c < channels; ++c) {
        plugins << "  ] , [\n"
                << "    a lv2:" << direction << "putPort , lv2:AudioPort ;\n"
                << "    lv2:index " << index++ << " ;\n"
                << "    lv2:symbol \"" << (direction[0] == 'I' ? "in_" : "out_") << c << "\" ;\n"
                << "    lv2:name \"" << direction << "[" << c << "]\"\n";
      }
    }
    plugins << "  ] .\n\n";

    for (const Preset& preset : presets) {
      presetText << "<" << PresetUri(uri, preset.name) << ">\n    a pset:Preset ;\n"
                 << "    lv2:appliesTo <" << uri << "> ;\n"
                 << "    rdfs:label " << Quoted(preset.name) << " ;\n"
                 << "    rdfs:comment " << Quoted(preset.description) << " ;\n"
                 << "    lv2:port";
      for (int i = 0; i < kControlPortCount; ++i) {
        if (kControlPorts[i].kind == PortKind::Trigger) continue;
        presetText << (i == 1 ? " [\n" : " , [\n") << "        lv2:symbol "
                   << Quoted(PortSymbol(kControlPorts[i])) << " ;\n        pset:value "
                   << Number(preset.ports.value[i]) << "\n    ]";
      }
      // The settings no port carries, as the state the plug-in restores.
      presetText << " ;\n    state:state [\n        <" << kStateQuietLevelDb << "> \""
                 << Number(preset.hidden.quietLevelDb) << "\"^^xsd:double ;\n        <"
                 << kStateLowBandBias << "> \"" << Number(preset.hidden.lowBandBias)
                 << "\"^^xsd:double\n    ]";
      presetText << " .\n\n";
    }
  }
  WriteFile(directory + "/manifest.ttl", manifest.str());
  WriteFile(directory + "/VoxClean.ttl", plugins.str());
  WriteFile(directory + "/presets.ttl", presetText.str());
}

// The README's table of the control ports: symbol, label, range, default and unit, and what the
// port does, as the description gives them.
std::string PortTable() {
  const PortValues own = ReadOwnDefaults();
  const PortValues defaults = SetPortValues(own, StartSetIndex());
  std::ostringstream table;
  table << "| symbol | label | range | default | unit | what it does |\n"
        << "|---|---|---|---|---|---|\n";
  for (int i = 0; i < kControlPortCount; ++i) {
    const ControlPort& port = kControlPorts[i];
    const PortText text = DescribePort(port);
    std::string range = Number(text.minimum) + " to " + Number(text.maximum);
    std::string value = Number(defaults.value[i]);
    if (port.kind == PortKind::List || port.kind == PortKind::FrameSize ||
        port.kind == PortKind::History) {
      std::string points;
      for (const auto& point : text.scalePoints) {
        const std::string entry = Number(point.first) + " " + point.second;
        if (point.first == defaults.value[i]) value += " (" + point.second + ")";
        if (port.kind == PortKind::List || point.first <= 0)
          points += (points.empty() ? "" : ", ") + entry;
      }
      range = port.kind == PortKind::List ? points
              : port.kind == PortKind::FrameSize
                  ? points + ", or a power of two " + Number(kMinFrameSize) + " to " +
                        Number(kMaxFrameSize)
                  : points + ", or 1 to " + Number(text.maximum) + " frames";
    } else if (port.kind == PortKind::Toggle || port.kind == PortKind::Trigger) {
      range = port.kind == PortKind::Toggle ? "0 off, 1 on" : "0, 1: pressed when it rises";
    }
    const std::string unit = text.unit == "units:db"   ? "dB"
                             : text.unit == "units:hz" ? "Hz"
                             : text.unit == "units:s"  ? "s"
                                                       : "";
    table << "| `" << PortSymbol(port) << "` | \"" << text.name << "\" | " << range << " | "
          << value << " | " << unit << " | " << text.comment << " |\n";
  }
  return table.str();
}

// The README's table of the latency, twice the internal frame, at common rates: with the ports
// as they start, with each other named set, and with the effect's own frame size.
std::string LatencyTable() {
  const std::vector<SettingsSet>& sets = SettingsSets();
  const size_t start = StartSetIndex();
  std::vector<const SettingsSet*> columns = {&sets[start]};
  for (size_t k = 0; k < sets.size(); ++k)
    if (k != start) columns.push_back(&sets[k]);
  std::ostringstream table;
  table << "| rate |";
  for (const SettingsSet* set : columns)
    table << " " << set->name << (set == columns[0] ? " (the ports as they start)" : "") << " |";
  table << " defaults |\n|---|";
  for (size_t k = 0; k <= columns.size(); ++k) table << "---|";
  table << "\n";
  auto cell = [](int32_t frameSize, int32_t rate) {
    char text[64];
    std::snprintf(text, sizeof text, " %d (%.1f ms) |", 2 * frameSize, 2000.0 * frameSize / rate);
    return std::string(text);
  };
  for (int32_t rate : {8000, 16000, 22050, 32000, 44100, 48000, 96000}) {
    table << "| " << Number(rate / 1000.0) << " kHz |";
    for (const SettingsSet* set : columns) table << cell(SettingsFrameSize(*set, rate), rate);
    table << cell(InitialFrameSize(rate), rate) << "\n";
  }
  return table.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string option = argc == 2 ? argv[1] : "";
  const bool table = option == "--port-table" || option == "--latency-table";
  if (argc != 3 && !table) {
    std::fprintf(stderr,
                 "usage: %s OUTPUT_DIR BINARY_NAME\n       %s --port-table | --latency-table\n",
                 argv[0], argv[0]);
    return 2;
  }
  try {
    if (option == "--port-table")
      std::fputs(PortTable().c_str(), stdout);
    else if (option == "--latency-table")
      std::fputs(LatencyTable().c_str(), stdout);
    else
      Generate(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ttl_generator: %s\n", error.what());
    return 1;
  }
  return 0;
}
