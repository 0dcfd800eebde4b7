/*
 * Turns parsed options into a list of input and output pairs and refuses uses that cannot work.
 * Without an output folder there is one pair, checked for folders and a writable container. With
 * one, a folder input goes through FolderFiles, which walks it and collects notes on what it
 * leaves out, and OutputName then maps the names found to names under the output folder. The
 * format check follows once those pairs are known, and marking pairs as skipped comes last, over
 * the finished list.
 */
#include "xarphost/cli/run_plan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>

#include "xarphost/file_safety/native_file.h"

namespace fs = std::filesystem;

namespace {

std::string LowerExtension(const fs::path& path) {
  std::string extension = FileName(path.extension());
  // tolower is undefined for negative values, which a plain char can hold for bytes beyond ASCII,
  // hence the cast.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

std::string Quoted(const std::string& name) {
  return "'" + name + "'";
}

// The name "-" means a standard stream even if a folder is called that. With the error code, a
// path that is missing or cannot be examined answers false instead of throwing.
bool IsFolder(const std::string& name) {
  std::error_code error;
  return name != "-" && fs::is_directory(FilePath(name), error);
}

// The output for input in folder (relative places kept), in the container the run writes it in.
fs::path OutputName(const fs::path& relative, const ProcessOptions& options) {
  const Container container = ContainerOfName(FileName(relative));
  if (CanWrite(container)) return relative;
  fs::path output = relative;
  output.replace_extension(std::string(".") + ContainerName(options.outFormat));
  return output;
}

// Tests only a format the user asked for, and standard output has no name to tell a container
// from.
void CheckFormatFits(const std::string& output, const ProcessOptions& options) {
  if (output == "-" || !options.request.formatGiven) return;
  const Container container = ContainerOfName(output);
  if (!ContainerHolds(container, options.request.format))
    throw std::invalid_argument(std::string("--format ") +
                                SampleFormatName(options.request.format) + ": " + Quoted(output) +
                                " is " + ContainerName(container) +
                                ", which holds pcm16 or pcm24 samples");
}

// A size that cannot be read becomes 0, so a missing input does not stop the planning here.
uint64_t SizeOf(const std::string& name) {
  std::error_code error;
  const uintmax_t size = fs::file_size(FilePath(name), error);
  return error ? 0 : static_cast<uint64_t>(size);
}

// Whether path is outDir or inside it (the outputs of an earlier run are no inputs).
bool Inside(const fs::path& path, const fs::path& outDir) {
  if (outDir.empty()) return false;
  std::error_code error;
  // Resolves links and ".." so that the comparison below works; outDir must already have been
  // resolved the same way.
  const fs::path full = fs::weakly_canonical(path, error);
  if (error) return false;
  // Compares whole components, not characters: for outDir /a/out, /a/out/x is inside, /a/output is
  // not, and /a runs out of components first.
  auto a = outDir.begin();
  auto b = full.begin();
  for (; a != outDir.end(); ++a, ++b)
    if (b == full.end() || *a != *b) return false;
  return true;
}

// The audio files of a folder, sorted, with what is not taken counted: other files, hidden
// entries (xarphost's own temporaries among them), subfolders without -r, the output folder.
std::vector<fs::path> FolderFiles(const std::string& folder, const ProcessOptions& options,
                                  std::vector<std::string>& notes) {
  std::error_code error;
  const fs::path root = FilePath(folder);
  fs::path outDir;
  // The weak form accepts a folder that does not exist yet. On failure outDir is empty, and Inside
  // then answers false.
  if (!options.outDir.empty()) outDir = fs::weakly_canonical(FilePath(options.outDir), error);
  std::vector<fs::path> files;
  std::map<std::string, int> others;  // by extension
  int subfolders = 0;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, error), end;
  if (error)
    throw std::runtime_error("cannot read the folder " + Quoted(folder) + ": " + error.message());
  for (; it != end; it.increment(error)) {
    if (error)
      throw std::runtime_error("cannot read the folder " + Quoted(folder) + ": " + error.message());
    const fs::path path = it->path();
    const std::string name = FileName(path.filename());
    // Kept apart from the walk's own error: an entry that cannot be examined is passed over
    // without ending the walk.
    std::error_code ignored;
    const bool folderEntry = it->is_directory(ignored);
    if (!name.empty() && name[0] == '.') {
      // Skipping the entry alone would still let the iterator descend into the hidden folder.
      if (folderEntry) it.disable_recursion_pending();
      continue;
    }
    if (folderEntry) {
      if (!options.recursive || Inside(path, outDir)) {
        // Counted only without -r, so an output folder left out of a recursive walk causes no
        // note.
        if (!options.recursive) ++subfolders;
        it.disable_recursion_pending();
      }
      continue;
    }
    if (!it->is_regular_file(ignored)) continue;
    if (HasAudioExtension(name))
      files.push_back(path.lexically_relative(root));
    else
      ++others[LowerExtension(path).empty() ? "no extension" : LowerExtension(path)];
  }
  // Directory iteration has no defined order; sorting makes the plan repeatable.
  std::sort(files.begin(), files.end());
  if (subfolders > 0)
    notes.push_back(Quoted(folder) + ": " + std::to_string(subfolders) +
                    " subfolder(s) not entered (-r takes them too)");
  if (!others.empty()) {
    int count = 0;
    std::string kinds;
    // Two .txt files and one .jpg give a count of 3 and the kinds ".jpg, .txt", in the map's
    // order.
    for (const auto& [extension, n] : others) {
      count += n;
      kinds += (kinds.empty() ? "" : ", ") + extension;
    }
    notes.push_back(Quoted(folder) + ": " + std::to_string(count) +
                    " file(s) that are not audio by their names left alone (" + kinds + ")");
  }
  if (files.empty())
    notes.push_back(Quoted(folder) + ": no audio files" +
                    (options.recursive ? "" : " (-r takes its subfolders too)"));
  return files;
}

}  // namespace

bool HasAudioExtension(const std::string& name) {
  static const char* const kExtensions[] = {
      ".wav", ".wave", ".flac", ".mp3", ".ogg",  ".oga", ".opus", ".aif", ".aiff", ".aifc",
      ".au",  ".snd",  ".caf",  ".w64", ".rf64", ".m4a", ".mp4",  ".aac", ".wma",  ".webm",
      ".mka", ".amr",  ".3gp",  ".ac3", ".mp2",  ".wv",  ".ape",  ".alac"};
  // Goes by the name alone, in any case: "Take.WAV" matches, while a file named just ".wav" has no
  // extension.
  const std::string extension = LowerExtension(FilePath(name));
  for (const char* known : kExtensions)
    if (extension == known) return true;
  return false;
}

// Needs at least one input; without an output folder only the first is used.
RunPlan PlanRun(const ProcessOptions& options) {
  RunPlan plan;
  if (options.outDir.empty()) {
    // One input, one output.
    const std::string& input = options.inputs[0];
    if (IsFolder(input)) throw std::invalid_argument(FolderWithoutOutDirMessage(input));
    if (IsFolder(options.output))
      throw std::invalid_argument("the output " + Quoted(options.output) +
                                  " is a folder: give it as --out-dir to write into it");
    if (options.output != "-" && !CanWrite(ContainerOfName(options.output)))
      throw std::invalid_argument(
          "cannot write " + Quoted(options.output) +
          (CanWrite(Container::Flac)
               ? ": the output's name must end in .wav or .flac"
               : ": this build writes WAV files only (it has no libsndfile); the output's name "
                 "must end in .wav"));
    CheckFormatFits(options.output, options);
    plan.files.push_back({input, options.output, input == "-" ? 0 : SizeOf(input), false});
  } else {
    const fs::path outDir = FilePath(options.outDir);
    for (const std::string& input : options.inputs) {
      if (IsFolder(input)) {
        // Set even if the folder yields one file or none.
        plan.batch = true;
        for (const fs::path& relative : FolderFiles(input, options, plan.notes)) {
          const std::string name = FileName(FilePath(input) / relative);
          plan.files.push_back(
              {name, FileName(outDir / OutputName(relative, options)), SizeOf(name), false});
        }
      } else {
        // Only the last part of the name is kept, so x/y/a.wav goes directly into the output
        // folder.
        plan.files.push_back({input,
                              FileName(outDir / OutputName(FilePath(input).filename(), options)),
                              SizeOf(input), false});
      }
    }
    plan.batch = plan.batch || options.inputs.size() > 1;
    for (const PlannedFile& file : plan.files) CheckFormatFits(file.output, options);
  }
  if (options.request.existingOutput == ExistingTarget::Keep)
    for (PlannedFile& file : plan.files) {
      std::error_code error;
      // symlink_status looks at the link itself, so a dangling link counts as existing. Skipped
      // files stay in the plan, flagged.
      file.skipped =
          file.output != "-" && fs::exists(fs::symlink_status(FilePath(file.output), error));
    }
  return plan;
}
