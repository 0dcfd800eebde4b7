#include "xarphost/cli/process_options.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "xarphost/file_safety/native_file.h"
#include "xarphost/hosting/number_text.h"
#include "xarphost/settings_sets.h"

const char kProcessUsage[] =
    "usage: xarphost process IN OUT [options]\n"
    "       xarphost process IN... --out-dir DIR [--jobs N] [options]\n"
    "IN and OUT are WAV files (and FLAC where the build has libsndfile); '-' reads a WAV stream\n"
    "from standard input or writes one to standard output.\n"
    "options:\n"
    "  --frame H            host frame size, a power of two (default 1024)\n"
    "  --align              remove the effect's latency: the output lines up with the input\n"
    "  --format F           output samples: pcm16, pcm24, pcm32, float, pcm8, ulaw or alaw\n"
    "                       (default: as the input)\n"
    "  --settings NAME      apply a named settings set (xarphost settings lists them) after the\n"
    "                       preset; the --set options then change single controls\n"
    "  --set ID=VALUE       set a control before processing; also --set \"LABEL=VALUE\" (label or\n"
    "                       unambiguous prefix); lists by entry text or value, switches on/off,\n"
    "                       triples as f,g,o. May be repeated; applied in order.\n"
    "  --preset A|B|C       switch to a preset before the settings\n"
    "  --load-state FILE    restore a state saved with --save-state before the preset\n"
    "  --save-state FILE    save the effect's state (presets, history length) after processing\n"
    "  --out-dir DIR        write each input to DIR under its own file name\n"
    "  --jobs N             process N files at once (default 1)\n"
    "  --json               print a summary as JSON on standard output\n"
    "  --plugin PATH        the effect library (default: the one beside xarphost)\n";

namespace {

const std::string& Value(const std::vector<std::string>& arguments, size_t& i) {
  if (i + 1 >= arguments.size()) throw std::invalid_argument(arguments[i] + " needs a value");
  return arguments[++i];
}

// A file name, which an empty argument is not (an empty --save-state would save nothing).
const std::string& FileValue(const std::vector<std::string>& arguments, size_t& i) {
  const std::string& value = Value(arguments, i);
  if (value.empty()) throw std::invalid_argument(arguments[i - 1] + " needs a file name, not ''");
  return value;
}

}  // namespace

ProcessOptions ParseProcessOptions(const std::vector<std::string>& arguments) {
  ProcessOptions options;
  std::vector<std::string> files;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--frame") {
      int32_t frame = 0;
      const std::string& text = Value(arguments, i);
      if (!ParseInteger(text, frame) || frame < 16 || frame > 65536 || (frame & (frame - 1)) != 0)
        throw std::invalid_argument("--frame needs a power of two from 16 to 65536, not " + text);
      options.request.hostFrameSize = frame;
    } else if (argument == "--align") {
      options.request.align = true;
    } else if (argument == "--format") {
      const std::string& text = Value(arguments, i);
      if (!ParseSampleFormat(text, options.request.format))
        throw std::invalid_argument(
            "--format needs pcm16, pcm24, pcm32, float, pcm8, ulaw or alaw, not " + text);
      options.request.formatGiven = true;
    } else if (argument == "--settings") {
      options.request.settingsSet = Value(arguments, i);
      if (FindSettingsSet(options.request.settingsSet) == nullptr)
        throw std::invalid_argument(UnknownSettingsSetMessage(options.request.settingsSet));
    } else if (argument == "--set") {
      options.request.settings.push_back(ParseControlSetting(Value(arguments, i)));
    } else if (argument == "--preset") {
      const std::string& text = Value(arguments, i);
      if (text != "A" && text != "B" && text != "C" && text != "a" && text != "b" && text != "c")
        throw std::invalid_argument("--preset needs A, B or C, not " + text);
      options.request.preset = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    } else if (argument == "--load-state") {
      options.loadStatePath = FileValue(arguments, i);
    } else if (argument == "--save-state") {
      options.request.saveStatePath = FileValue(arguments, i);
    } else if (argument == "--out-dir") {
      options.outDir = FileValue(arguments, i);
    } else if (argument == "--jobs") {
      int32_t jobs = 0;
      const std::string& text = Value(arguments, i);
      if (!ParseInteger(text, jobs) || jobs < 1 || jobs > 256)
        throw std::invalid_argument("--jobs needs a number from 1 to 256, not " + text);
      options.jobs = jobs;
    } else if (argument == "--json") {
      options.json = true;
    } else if (argument == "--plugin") {
      options.plugin = FileValue(arguments, i);
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw std::invalid_argument("unknown option " + argument);
    } else {
      if (argument.empty()) throw std::invalid_argument("an empty file name ('') was given");
      files.push_back(argument);
    }
  }
  if (options.outDir.empty()) {
    if (files.size() != 2)
      throw std::invalid_argument(files.size() < 2 ? "process needs IN and OUT"
                                                   : "several inputs need --out-dir DIR");
    options.inputs = {files[0]};
    options.output = files[1];
  } else {
    if (files.empty()) throw std::invalid_argument("process needs at least one input");
    for (const std::string& file : files)
      if (file == "-") throw std::invalid_argument("'-' (standard input) cannot go with --out-dir");
    options.inputs = files;
  }
  if (!options.request.saveStatePath.empty() && options.inputs.size() > 1)
    throw std::invalid_argument("--save-state takes one input file");
  return options;
}

std::vector<std::string> OutputPaths(const ProcessOptions& options) {
  if (options.outDir.empty()) return {options.output};
  std::vector<std::string> outputs;
  for (const std::string& input : options.inputs)
    outputs.push_back(FileName(FilePath(options.outDir) / FilePath(input).filename()));
  return outputs;
}
