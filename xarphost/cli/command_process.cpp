// xarphost process: one file, or a batch of files and folders on several threads, through the
// effect.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "xarphost/cli/commands.h"
#include "xarphost/cli/json_summary.h"
#include "xarphost/cli/process_options.h"
#include "xarphost/cli/progress.h"
#include "xarphost/cli/run_plan.h"
#include "xarphost/file_safety/interruption.h"
#include "xarphost/file_safety/native_file.h"
#include "xarphost/file_safety/output_conflicts.h"
#include "xarphost/file_safety/output_target.h"
#include "xarphost/file_safety/standard_streams.h"
#include "xarphost/file_safety/temporary_output.h"
#include "xarphost/hosting/file_processing.h"
#include "xarphost/hosting/plugin_library.h"
#include "xarphost/hosting/state_file.h"

namespace {

const char kDefaultsHint[] =
    "hint: the default settings lag speech and lose its level; for speech recordings use "
    "--settings speech";

// What the run prints, by the verbosity asked for and whether it is a batch: one file shows
// the settings it applied and its closing line; a batch shows its failures, each distinct
// warning once, a status line and a summary, and with -v every file's messages too (the same
// settings echoed for each of hundreds of files would bury the failures). -q: errors only.
class Console {
 public:
  Console(Verbosity verbosity, bool batch) : verbosity_(verbosity), batch_(batch) {}

  bool Quiet() const { return verbosity_ == Verbosity::Quiet; }
  bool EachFile() const {
    return verbosity_ == Verbosity::Verbose || (verbosity_ == Verbosity::Normal && !batch_);
  }

  void Message(const std::string& input, MessageKind kind, const std::string& text) {
    if (Quiet()) return;
    if (!EachFile()) {
      if (kind != MessageKind::Warning) return;
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!warned_.insert(text).second) return;
    }
    PrintMessage(Prefix(input) + text);
  }

  void Ended(const FileReport& report) {
    if (!report.ok && !report.skipped) {
      PrintMessage("xarphost process: " + report.input + ": " + report.error);
      return;
    }
    if (!EachFile()) return;
    if (report.skipped) {
      PrintMessage(Prefix(report.input) + "skipped: " + report.error);
      return;
    }
    PrintMessage(
        Prefix(report.input) + "processed " + DurationText(report.audioSeconds) + " of audio (" +
        std::to_string(report.channels) + (report.channels == 1 ? " channel, " : " channels, ") +
        std::to_string(report.sampleRate) + " Hz) in " + DurationText(report.elapsedSeconds) +
        ": " + SpeedText(report.audioSeconds, report.elapsedSeconds) + " -> " +
        (report.output == "-" ? std::string("standard output") : report.output));
  }

 private:
  std::string Prefix(const std::string& input) const { return batch_ ? input + ": " : ""; }

  Verbosity verbosity_;
  bool batch_;
  std::mutex mutex_;
  std::set<std::string> warned_;
};

// Runs every planned file; jobs threads take the next file in turn. Each file has its own
// effect.
std::vector<FileReport> RunFiles(const PluginLibrary& library, const ProcessRequest& request,
                                 const RunPlan& plan, int jobs, Console& console, bool statusLine) {
  const std::vector<PlannedFile>& files = plan.files;
  std::vector<FileReport> reports(files.size());
  std::vector<uint64_t> bytes;
  for (const PlannedFile& file : files) bytes.push_back(file.bytes);
  BatchProgress batchProgress(statusLine && plan.batch, bytes);
  std::atomic<size_t> next{0};
  auto worker = [&]() {
    for (size_t i = next++; i < files.size(); i = next++) {
      FileReport& report = reports[i];
      if (files[i].skipped) {
        report.input = files[i].input;
        report.output = files[i].output;
        report.skipped = true;
        report.error = "'" + files[i].output + "' exists and is kept (--no-clobber)";
      } else {
        ProgressBar bar(statusLine && !plan.batch, files[i].input);
        report = ProcessFile(library, request, files[i].input, files[i].output,
                             [&](const AudioInfo& info, int64_t frames) {
                               bar.Update(info, frames);
                               batchProgress.Update(i, info, frames);
                             });
      }
      batchProgress.Ended(i, !report.ok && !report.skipped, report.audioSeconds, report.channels);
      console.Ended(report);
    }
  };
  const int threads = std::min<int>(jobs, static_cast<int>(files.size()));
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
                                  const std::string& saveStatePath, bool quiet) {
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
    std::error_code error;
    if (!folder.empty() && !std::filesystem::is_directory(FilePath(folder), error)) continue;
    const int removed = RemoveStaleTemporaries(folder.empty() ? "." : folder);
    if (removed > 0 && !quiet)
      PrintMessage("removed " + std::to_string(removed) +
                   " temporary file(s) that ended runs left in '" +
                   (folder.empty() ? "." : folder) + "'");
  }
}

// The summary to standard output, or whole to a file (beside it first, then renamed).
void WriteSummary(const std::string& path, const std::string& text) {
  if (path == "-") {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    return;
  }
  WriteWholeOutput(path, text.data(), text.size(), "the JSON summary '" + path + "'");
}

// The line that ends a batch: what became of the files, the audio and the time.
std::string BatchSummary(const std::vector<FileReport>& reports, double wallSeconds) {
  size_t done = 0, failed = 0, skipped = 0;
  double audioSeconds = 0;
  for (const FileReport& report : reports) {
    if (report.ok) {
      ++done;
      audioSeconds += report.audioSeconds;
    } else {
      ++(report.skipped ? skipped : failed);
    }
  }
  return "xarphost process: " + std::to_string(done) + " done, " + std::to_string(failed) +
         " failed, " + std::to_string(skipped) + " skipped; " + DurationText(audioSeconds) +
         " of audio in " + DurationText(wallSeconds) + " (" + SpeedText(audioSeconds, wallSeconds) +
         ")";
}

// 0 when every file is done (a kept output counts as done), 1 when some failed, 2 when none is.
int ExitCode(const std::vector<FileReport>& reports) {
  size_t done = 0, failed = 0;
  for (const FileReport& report : reports) {
    done += report.ok || report.skipped ? 1 : 0;
    failed += !report.ok && !report.skipped ? 1 : 0;
  }
  if (failed == 0) return kExitSuccess;
  return done > 0 ? kExitSomeFailed : kExitError;
}

}  // namespace

int RunProcessCommand(const std::vector<std::string>& arguments) {
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::printf("%s", kProcessUsage);
    return kExitSuccess;
  }
  const auto start = std::chrono::steady_clock::now();
  ProcessOptions options;
  RunPlan plan;
  try {
    options = ParseProcessOptions(arguments);
    plan = PlanRun(options);
    if (!options.request.saveStatePath.empty() && plan.batch)
      throw std::invalid_argument("--save-state takes one input file");
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "xarphost process: %s\n%s", error.what(), kProcessUsage);
    return kExitError;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "xarphost process: %s\n", error.what());
    return kExitError;
  }
  try {
    WatchForInterruption();
    std::error_code error;
    if (!options.outDir.empty() && std::filesystem::exists(FilePath(options.outDir), error) &&
        !std::filesystem::is_directory(FilePath(options.outDir), error))
      throw std::runtime_error("the output folder '" + options.outDir + "' is a file");
    if (options.inputs[0] == "-" && StandardStreamWasClosed(0))
      throw std::runtime_error("the input is standard input, which is closed");
    if ((options.output == "-" || options.jsonPath == "-") && StandardStreamWasClosed(1))
      throw std::runtime_error("the output is standard output, which is closed");
    std::vector<std::string> inputs, outputs;
    for (const PlannedFile& file : plan.files) {
      if (file.skipped) continue;
      inputs.push_back(file.input);
      outputs.push_back(file.output);
    }
    if (plan.files.empty()) throw std::runtime_error("no audio files in the folders given");
    CheckOutputConflicts(RunFileNames{inputs, outputs, options.request.saveStatePath,
                                      options.loadStatePath, options.jsonPath});
    const bool quiet = options.verbosity == Verbosity::Quiet;
    RemoveStaleTemporariesBeside(outputs, options.request.saveStatePath, quiet);
    if (!options.loadStatePath.empty())
      options.request.state = ReadVoxCleanStateFile(options.loadStatePath);
    const PluginLibrary library(options.plugin.empty() ? DefaultPluginPath() : options.plugin);
    CheckSettings(library, options.request);
    if (!options.outDir.empty()) {
      std::filesystem::create_directories(FilePath(options.outDir), error);
      if (error)
        throw std::runtime_error("cannot make the output folder '" + options.outDir +
                                 "': " + error.message());
    }
    if (!quiet)
      for (const std::string& note : plan.notes) PrintMessage(note);
    options.request.readBack = !options.jsonPath.empty();
    options.request.makeOutputFolder = !options.outDir.empty();
    // Someone at a terminal who changed nothing gets the defaults, which a host's projects rely
    // on but which do harm on speech: one line points to the set made for it.
    const ProcessRequest& request = options.request;
    if (StandardErrorIsTerminal() && !quiet && request.settingsSet.empty() &&
        request.settings.empty() && request.preset == 0 && request.state.empty())
      PrintMessage(kDefaultsHint);
    Console console(options.verbosity, plan.batch);
    options.request.onMessage = [&console](const std::string& input, MessageKind kind,
                                           const std::string& text) {
      console.Message(input, kind, text);
    };
    const std::vector<FileReport> reports = RunFiles(library, options.request, plan, options.jobs,
                                                     console, StandardErrorIsTerminal() && !quiet);
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!options.jsonPath.empty())
      WriteSummary(options.jsonPath, JsonSummary(reports, wallSeconds));
    if (plan.batch && !quiet) PrintMessage(BatchSummary(reports, wallSeconds));
    return ExitCode(reports);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "xarphost process: %s\n", error.what());
    return kExitError;
  }
}
