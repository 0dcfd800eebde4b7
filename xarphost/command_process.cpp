// xarphost process: one file, or a batch of files on several threads, through the effect.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

#include "xarphost/commands.h"
#include "xarphost/file_processing.h"
#include "xarphost/interruption.h"
#include "xarphost/json_summary.h"
#include "xarphost/native_file.h"
#include "xarphost/output_conflicts.h"
#include "xarphost/output_target.h"
#include "xarphost/plugin_library.h"
#include "xarphost/process_options.h"
#include "xarphost/progress.h"
#include "xarphost/standard_streams.h"
#include "xarphost/state_file.h"
#include "xarphost/temporary_output.h"

namespace {

const char kDefaultsHint[] =
    "hint: the default settings lag speech and lose its level; for speech recordings use "
    "--settings speech";

void ReportFile(const FileReport& report, bool batch) {
  const std::string prefix = batch ? report.input + ": " : "";
  if (!report.ok) {
    PrintMessage("xarphost process: " + report.input + ": " + report.error);
    return;
  }
  PrintMessage(
      prefix + "processed " + DurationText(report.audioSeconds) + " of audio (" +
      std::to_string(report.channels) + (report.channels == 1 ? " channel, " : " channels, ") +
      std::to_string(report.sampleRate) + " Hz) in " + DurationText(report.elapsedSeconds) + ": " +
      SpeedText(report.audioSeconds, report.elapsedSeconds) + " -> " +
      (report.output == "-" ? std::string("standard output") : report.output));
}

// Runs every file; jobs threads take the next file in turn. Each file has its own effect.
std::vector<FileReport> RunFiles(const PluginLibrary& library, const ProcessRequest& request,
                                 const std::vector<std::string>& inputs,
                                 const std::vector<std::string>& outputs, int jobs) {
  std::vector<FileReport> reports(inputs.size());
  std::atomic<size_t> next{0};
  const bool batch = inputs.size() > 1;
  auto worker = [&]() {
    for (size_t i = next++; i < inputs.size(); i = next++) {
      reports[i] = ProcessFile(library, request, inputs[i], outputs[i]);
      ReportFile(reports[i], batch);
    }
  };
  const int threads = std::min<int>(jobs, static_cast<int>(inputs.size()));
  if (threads <= 1) {
    worker();
    return reports;
  }
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (std::thread& thread : pool) thread.join();
  return reports;
}

// The temporaries that ended runs of this machine left in the folders written to, removed.
void RemoveStaleTemporariesBeside(const std::vector<std::string>& outputs,
                                  const std::string& saveStatePath) {
  // The temporaries lie beside the files written, at the end of the outputs' links; standard
  // output, FIFOs and devices have none.
  std::set<std::string> folders;
  std::vector<std::string> written = outputs;
  if (!saveStatePath.empty()) written.push_back(saveStatePath);
  for (const std::string& output : written) {
    if (output == "-") continue;
    const OutputTarget target = ResolveOutputTarget(output);
    if (!target.stream) folders.insert(FileName(FilePath(target.file).parent_path()));
  }
  for (const std::string& folder : folders) {
    const int removed = RemoveStaleTemporaries(folder.empty() ? "." : folder);
    if (removed > 0)
      PrintMessage("removed " + std::to_string(removed) +
                   " temporary file(s) that ended runs left in '" +
                   (folder.empty() ? "." : folder) + "'");
  }
}

}  // namespace

int RunProcessCommand(const std::vector<std::string>& arguments) {
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::printf("%s", kProcessUsage);
    return kExitSuccess;
  }
  ProcessOptions options;
  std::vector<std::string> outputs;
  try {
    options = ParseProcessOptions(arguments);
    outputs = OutputPaths(options);
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "xarphost process: %s\n%s", error.what(), kProcessUsage);
    return kExitError;
  }
  try {
    WatchForInterruption();
    if (!options.outDir.empty() && !std::filesystem::is_directory(FilePath(options.outDir)))
      throw std::runtime_error("the output directory '" + options.outDir + "' does not exist");
    if (options.inputs[0] == "-" && StandardStreamWasClosed(0))
      throw std::runtime_error("the input is standard input, which is closed");
    if (options.output == "-" && StandardStreamWasClosed(1))
      throw std::runtime_error("the output is standard output, which is closed");
    CheckOutputConflicts(RunFileNames{options.inputs, outputs, options.request.saveStatePath,
                                      options.loadStatePath});
    RemoveStaleTemporariesBeside(outputs, options.request.saveStatePath);
    if (!options.loadStatePath.empty())
      options.request.state = ReadVoxCleanStateFile(options.loadStatePath);
    const PluginLibrary library(options.plugin.empty() ? DefaultPluginPath() : options.plugin);
    CheckSettings(library, options.request);
    // One bar for one file at a time; parallel files print their closing lines only.
    options.request.progressBar = StandardErrorIsTerminal() && options.jobs == 1;
    options.request.readBack = options.json;
    // Someone at a terminal who changed nothing gets the defaults, which a host's projects rely
    // on but which do harm on speech: one line points to the set made for it.
    const ProcessRequest& request = options.request;
    if (StandardErrorIsTerminal() && request.settingsSet.empty() && request.settings.empty() &&
        request.preset == 0 && request.state.empty())
      PrintMessage(kDefaultsHint);
    const bool batch = options.inputs.size() > 1;
    options.request.onMessage = [batch](const std::string& input, const std::string& message) {
      PrintMessage((batch ? input + ": " : std::string()) + message);
    };
    const std::vector<FileReport> reports =
        RunFiles(library, options.request, options.inputs, outputs, options.jobs);
    size_t failed = 0;
    for (const FileReport& report : reports) failed += report.ok ? 0 : 1;
    if (options.json) {
      // Standard output may carry the audio; the summary then goes to standard error.
      std::FILE* stream = options.output == "-" ? stderr : stdout;
      std::fprintf(stream, "%s", JsonSummary(reports).c_str());
      std::fflush(stream);
    }
    if (reports.size() > 1 && failed > 0)
      PrintMessage("xarphost process: " + std::to_string(failed) + " of " +
                   std::to_string(reports.size()) + " files failed");
    if (failed == 0) return kExitSuccess;
    return reports.size() > 1 ? kExitSomeFailed : kExitError;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "xarphost process: %s\n", error.what());
    return kExitError;
  }
}
