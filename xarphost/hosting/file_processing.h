// One file through one effect: the effect created for the file's rate, sample type and channel
// count, the state, preset and settings applied, then the audio streamed into a new file.
// Separate calls may run on separate threads at once, each with its own effect.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "xarphost/audio/audio_file.h"
#include "xarphost/hosting/control_panel.h"
#include "xarphost/hosting/control_setting.h"
#include "xarphost/hosting/plugin_library.h"

// What a message of a file's run is: an echo of the settings applied, a warning that the
// effect took a value otherwise than asked, or a note on how the file is handled.
enum class MessageKind { Setting, Warning, Note };

// What the user asked for, common to every file of a run.
struct ProcessRequest {
  int32_t hostFrameSize = 1024;
  bool align = false;
  bool formatGiven = false;
  SampleFormat format = SampleFormat::Pcm16;
  std::string settingsSet;  // --settings NAME (a named settings set), empty for none
  // --lead-in SECONDS (binding/lead_in.h); below 0: the set's, none without a set.
  double leadInSeconds = -1;
  std::vector<ControlSetting> settings;
  char preset = 0;                          // 'A', 'B', 'C', or 0 for none
  std::vector<std::vector<uint8_t>> state;  // blocks of --load-state, empty for none
  std::string saveStatePath;                // --save-state, empty for none
  ExistingTarget existingOutput = ExistingTarget::Replace;  // Keep for --no-clobber
  bool makeOutputFolder = false;  // make the output's folder (a mirrored tree) once the input reads
  bool readBack = false;          // read every control's value into the report (for --json)
  // Called with each message as it arises (input file, kind, text); may be called from several
  // threads at once. Null for none.
  std::function<void(const std::string&, MessageKind, const std::string&)> onMessage;
};

struct FileReport {
  std::string input;
  std::string output;
  bool ok = false;
  bool skipped = false;  // not processed: the output exists and is kept (--no-clobber)
  std::string error;     // why it failed, or why it was skipped
  int32_t sampleRate = 0;
  int32_t channels = 0;  // the file's own (the effect takes at least 2)
  int64_t frames = 0;
  SampleFormat outputFormat = SampleFormat::Pcm16;
  double audioSeconds = 0;
  double elapsedSeconds = 0;
  int32_t internalFrameSize = 0;  // the effect's latency in samples
  // Of the channel-frames for which the effect computed a gain (the lead-in's included), those
  // whose gain its +40 dB limit held.
  int64_t gainChannelFrames = 0;
  int64_t limitedChannelFrames = 0;
  std::vector<std::string> messages;  // the settings echoed, notes on the channel handling
  // Every control's value but the buttons' and "Num Channel" (which follows the file), when
  // the request asks for them.
  std::vector<ControlReading> readBack;
};

// Called as the audio of a file is read: the input's properties and the frames read so far.
using ProgressCallback = std::function<void(const AudioInfo&, int64_t)>;

// The most channels the effect takes ("Num Channel" 2 to 64).
constexpr int32_t kMaxEffectChannels = 64;

// Processes input into output. Never throws: a failure is reported in the result, and the
// output is then left as it was (nothing half-written). That the output is none of the run's
// inputs is checked before, for the whole run (CheckOutputConflicts). The output's sample
// format is the request's, else the input's where the output's container holds it, else the
// nearest one it holds. progress may be null.
FileReport ProcessFile(const PluginLibrary& library, const ProcessRequest& request,
                       const std::string& input, const std::string& output,
                       const ProgressCallback& progress = nullptr);

// Checks the --set settings against the controls of an effect created with default host answers,
// so that a mistake is reported before any file is processed; creates no effect when there are
// none. Throws std::invalid_argument.
void CheckSettings(const PluginLibrary& library, const ProcessRequest& request);
