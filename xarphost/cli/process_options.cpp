/*
 * Turns the words after "process" into a ProcessOptions in two stages. One loop accepts options
 * and file names in any order, checks each value by itself and collects the names. Rules that
 * involve several options or the number of files wait until the loop has ended, because a later
 * word can still change the outcome. Problems found here are thrown as std::invalid_argument, so
 * the caller gets either complete options or a message to show.
 */
#include "xarphost/cli/process_options.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "xarphost/cli/wildcards.h"
#include "xarphost/file_safety/native_file.h"
#include "xarphost/hosting/number_text.h"
#include "xarphost/settings_sets.h"

// The names, ranges and choices listed here are also written out in the comparisons of
// ParseProcessOptions; a change to one needs the same change in the other.
const char kProcessUsage[] =
    "usage: xarphost process IN OUT [options]\n"
    "       xarphost process IN... --out-dir DIR [options]\n"
    "IN is an audio file, '-' (a WAV stream on standard input) or, with --out-dir, a folder:\n"
    "its audio files, with -r those of its subfolders too, go to the same places under DIR.\n"
    "OUT is a .wav or .flac file, or '-' (a WAV stream on standard output). Each output keeps\n"
    "its input's format where xarphost writes it (WAV, FLAC); other inputs (MP3, Ogg, ...)\n"
    "become --out-format files.\n"
    "options:\n"
    "  --settings NAME      apply a named settings set (xarphost settings lists them) after the\n"
    "                       preset; the --set options then change single controls\n"
    "  --lead-in S          learn the noise on the recording's first S seconds, fed to the\n"
    "                       effect time-reversed, before the output begins (default: the\n"
    "                       settings set's; none without --settings; 0 for none)\n"
    "  --set ID=VALUE       set a control before processing; also --set \"LABEL=VALUE\" (label or\n"
    "                       unambiguous prefix); lists by entry text or value, switches on/off,\n"
    "                       triples as f,g,o. May be repeated; applied in order.\n"
    "  --preset A|B|C       switch to a preset before the settings\n"
    "  --load-state FILE    restore a state saved with --save-state before the preset\n"
    "  --save-state FILE    save the effect's state (presets, history length) after processing\n"
    "  --align              remove the effect's latency: the output lines up with the input\n"
    "  --frame H            host frame size, a power of two (default 1024)\n"
    "  --format F           output samples: pcm16, pcm24, pcm32, float, pcm8, ulaw or alaw\n"
    "                       (default: as the input, or the nearest the output holds)\n"
    "  --out-dir DIR        write each input to DIR under its own name (DIR is made if need be)\n"
    "  -r, --recursive      take the subfolders of folders too\n"
    "  --out-format wav|flac  the outputs of inputs that xarphost does not write (default wav)\n"
    "  -n, --no-clobber     never replace an output: inputs whose output exists are skipped\n"
    "  --jobs N             process N files at once (default 1)\n"
    "  --json FILE          write a summary as JSON to FILE ('-': standard output)\n"
    "  -q, --quiet          print errors only\n"
    "  -v, --verbose        print the settings applied to each file of a batch too\n"
    "  --plugin PATH        the effect library (default: the one beside xarphost)\n"
    "exit code: 0 all done, 1 some failed, 2 none done or a usage error.\n";

namespace {

// Moves the caller's index onto the value, so that the loop's own ++i then steps past it. The next
// argument is taken even if it starts with '-', which is how "--lead-in -1" reaches its range
// check. The reference returned points into arguments.
const std::string& Value(const std::vector<std::string>& arguments, size_t& i) {
  if (i + 1 >= arguments.size()) throw std::invalid_argument(arguments[i] + " needs a value");
  return arguments[++i];
}

// A file name, which an empty argument is not (an empty --save-state would save nothing).
const std::string& FileValue(const std::vector<std::string>& arguments, size_t& i) {
  const std::string& value = Value(arguments, i);
  // Value has already advanced i, so the option's name is now at i - 1.
  if (value.empty()) throw std::invalid_argument(arguments[i - 1] + " needs a file name, not ''");
  return value;
}

// Whether a --json value is rather an audio file, as in `--json in.wav out.wav` (the summary
// would be written over the recording).
bool LooksLikeAudio(const std::string& name) {
  static const char* const kAudio[] = {".wav", ".wave", ".flac", ".mp3", ".ogg", ".opus"};
  std::string lower = name;
  // std::tolower is undefined for negative values other than EOF, which a plain char above 0x7F
  // may be; hence the cast.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* extension : kAudio) {
    const std::string ending = extension;
    // Something must stand before the extension: "A.WAV" matches, a file named just ".wav" does
    // not.
    if (lower.size() > ending.size() &&
        lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0)
      return true;
  }
  return false;
}

}  // namespace

std::string FolderWithoutOutDirMessage(const std::string& folder) {
  return "'" + folder + "' is a folder: give --out-dir DIR to process the audio files in it (-r: " +
         "those of its subfolders too)";
}

ProcessOptions ParseProcessOptions(const std::vector<std::string>& arguments) {
  ProcessOptions options;
  std::vector<std::string> files;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--frame") {
      int32_t frame = 0;
      const std::string& text = Value(arguments, i);
      // A power of two has a single bit set, which frame & (frame - 1) clears: 1024 & 1023 is 0,
      // but 1000 & 999 is 992. Zero would pass that test too and is caught by the lower bound.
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
      // Records that the user chose a format, which the value of format alone cannot tell from its
      // default.
      options.request.formatGiven = true;
    } else if (argument == "--settings") {
      options.request.settingsSet = Value(arguments, i);
      // The lookup serves only to reject an unknown name before any processing starts; the request
      // keeps the name, not the pointer.
      if (FindSettingsSet(options.request.settingsSet) == nullptr)
        throw std::invalid_argument(UnknownSettingsSetMessage(options.request.settingsSet));
    } else if (argument == "--lead-in") {
      const std::string& text = Value(arguments, i);
      double seconds = 0;
      // Written as a negated range so that a NaN would be refused as well, every comparison with
      // it being false.
      if (!ParseFinite(text, seconds) || !(seconds >= 0.0 && seconds <= 60.0))
        throw std::invalid_argument("--lead-in needs seconds from 0 to 60, not " + text);
      // An explicit 0 is stored like any other value: by the usage text it means no lead-in,
      // whereas leaving the option out takes the settings set's.
      options.request.leadInSeconds = seconds;
    } else if (argument == "--set") {
      // Settings are appended and never merged, so two for the same control both stay, in the
      // order given.
      options.request.settings.push_back(ParseControlSetting(Value(arguments, i)));
    } else if (argument == "--preset") {
      const std::string& text = Value(arguments, i);
      if (text != "A" && text != "B" && text != "C" && text != "a" && text != "b" && text != "c")
        throw std::invalid_argument("--preset needs A, B or C, not " + text);
      // Either case is accepted, but the request holds the capital: "b" is stored as 'B'.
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
      // Alone at the end or before another option, as it once was: standard output.
      const bool bare =
          i + 1 >= arguments.size() || (arguments[i + 1].size() > 1 && arguments[i + 1][0] == '-');
      // FileValue must not run in the bare case, or it would swallow the option that follows:
      // "--json -q" selects standard output and leaves -q to the next round. A single "-" is not
      // bare but a value, and an empty argument goes to FileValue, which refuses it.
      options.jsonPath = bare ? "-" : FileValue(arguments, i);
      if (LooksLikeAudio(options.jsonPath))
        throw std::invalid_argument(
            "--json takes the name of the summary file, not the audio file '" + options.jsonPath +
            "'");
    } else if (argument == "-r" || argument == "--recursive") {
      options.recursive = true;
    } else if (argument == "--out-format") {
      const std::string& text = Value(arguments, i);
      if (!ParseContainer(text, options.outFormat))
        throw std::invalid_argument("--out-format needs wav or flac, not " + text);
      // Checked apart from the spelling, since "flac" is a valid name even in a build that cannot
      // write it.
      if (!CanWrite(options.outFormat))
        throw std::invalid_argument("this build writes WAV files only (it has no libsndfile)");
    } else if (argument == "-n" || argument == "--no-clobber") {
      options.request.existingOutput = ExistingTarget::Keep;
    } else if (argument == "-q" || argument == "--quiet") {
      options.verbosity = Verbosity::Quiet;
    } else if (argument == "-v" || argument == "--verbose") {
      // Only noted here, while -q sets the verbosity at once; the comparison after the loop thus
      // finds the conflict in whichever order the two were given.
      options.verboseGiven = true;
    } else if (argument == "--plugin") {
      // The next branch must stay behind all the named options, as it rejects whatever else starts
      // with '-'. The length test lets a lone "-" through as a file name, for the standard
      // streams.
      options.plugin = FileValue(arguments, i);
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw std::invalid_argument("unknown option " + argument);
    } else {
      if (argument.empty()) throw std::invalid_argument("an empty file name ('') was given");
      files.push_back(argument);
    }
  }
  // Has to precede the counts below, because one pattern can stand for several files.
  files = ExpandWildcards(files);
  if (options.outDir.empty()) {
    // With an error code is_directory does not throw; a name that does not exist simply counts as
    // no folder, and the check of the number of files follows.
    std::error_code error;
    if (files.size() == 1 && std::filesystem::is_directory(FilePath(files[0]), error))
      throw std::invalid_argument(FolderWithoutOutDirMessage(files[0]));
    if (files.size() != 2)
      throw std::invalid_argument(files.size() < 2 ? "process needs IN and OUT"
                                                   : "several inputs need --out-dir DIR");
    // Exactly two names are left at this point, and their order alone tells the input from the
    // output.
    options.inputs = {files[0]};
    options.output = files[1];
  } else {
    if (files.empty()) throw std::invalid_argument("process needs at least one input");
    for (const std::string& file : files)
      if (file == "-") throw std::invalid_argument("'-' (standard input) cannot go with --out-dir");
    // Folders are kept as given; their contents are not listed here.
    options.inputs = files;
  }
  // One state file can hold the result of one input only, so this waits until the inputs are
  // settled.
  if (!options.request.saveStatePath.empty() && options.inputs.size() > 1)
    throw std::invalid_argument("--save-state takes one input file");
  if (options.verboseGiven) {
    if (options.verbosity == Verbosity::Quiet)
      throw std::invalid_argument("-q and -v ask for opposite things; give one");
    options.verbosity = Verbosity::Verbose;
  }
  // Standard output can carry only one of the two. With --out-dir the output is empty, so this
  // never applies there.
  if (options.jsonPath == "-" && options.output == "-")
    throw std::invalid_argument(
        "the audio goes to standard output: give the JSON summary a file (--json FILE)");
  return options;
}
