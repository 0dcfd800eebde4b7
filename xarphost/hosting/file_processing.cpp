#include "xarphost/hosting/file_processing.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "controls/control_ids.h"
#include "xarphost/file_safety/native_file.h"
#include "xarphost/hosting/control_panel.h"
#include "xarphost/hosting/effect_limits.h"
#include "xarphost/hosting/effect_stream.h"
#include "xarphost/hosting/hosted_effect.h"
#include "xarphost/hosting/lead_in_reader.h"
#include "xarphost/hosting/state_file.h"
#include "xarphost/hosting/state_restore.h"
#include "xarphost/settings_sets.h"

namespace {

// The preset buttons by letter.
int32_t PresetButton(char preset) {
  return preset == 'A' ? 27 : preset == 'B' ? 28 : 29;
}

bool IsPowerOfTwo(int32_t value) {
  return value > 0 && (value & (value - 1)) == 0;
}

// The effect's internal frame size N: its latency, read back through control 0.
int32_t ReadInternalFrameSize(HostedEffect& host) {
  const int32_t n = host.GetInt(kFrameSizeControl);
  if (!IsPowerOfTwo(n) || n < 16 || n > 16384)
    throw std::runtime_error("the effect reports no valid internal frame size");
  return n;
}

// Gives the effect the file's channel count (at least its two) through "Num Channel" and checks
// that it took it, since the pins must match the effect's channels exactly.
void SetChannelCount(HostedEffect& host, int32_t channels) {
  if (host.FindControl(kChannelControl) == nullptr) {
    if (channels != 2)
      throw std::runtime_error("this effect has no \"Num Channel\" control and takes 2 channels");
    return;
  }
  host.SetInt(kChannelControl, channels);
  const int32_t taken = host.GetInt(kChannelControl);
  if (taken != channels)
    throw std::runtime_error("the effect took " + std::to_string(taken) + " channels, not " +
                             std::to_string(channels));
}

// What applying a request printed, and the internal frame size it asked for (0 for none).
struct AppliedRequest {
  std::vector<std::string> echoes;
  int32_t askedFrameSize = 0;
};

// Load state, preset, settings: in that order, as a user would: open the project, pick the
// preset, then adjust.
// The --set settings resolved against the effect's controls; throws std::invalid_argument for a
// name or value that the effect does not take.
std::vector<ResolvedSetting> ResolveRequestSettings(const HostedEffect& host,
                                                    const ProcessRequest& request) {
  for (const ControlSetting& setting : request.settings) {
    if (FindHiddenSettingControl(setting.name) != nullptr) continue;
    const RegisteredControl& control = FindSettingControl(host.controls(), setting.name);
    if (control.record.controlId == kChannelControl)
      throw std::invalid_argument(
          "\"Num Channel\" cannot be set: it follows the channel count of each file");
  }
  return ResolveSettings(host.controls(), request.settings);
}

AppliedRequest ApplyRequest(HostedEffect& host, const ProcessRequest& request) {
  AppliedRequest applied;
  std::vector<std::string>& echoes = applied.echoes;
  const std::vector<ResolvedSetting> resolved = ResolveRequestSettings(host, request);
  if (!request.state.empty()) RestoreState(host, request.state);
  if (request.preset != 0) {
    host.SetInt(PresetButton(request.preset), 1);
    echoes.push_back(std::string("preset ") + request.preset + " selected");
  }
  if (!request.settingsSet.empty()) {
    const SettingsSet& set = *FindSettingsSet(request.settingsSet);
    applied.askedFrameSize = SettingsFrameSize(set, host.config().sampleRate);
    std::string log;
    ApplySettingsSet(host, set, host.config().sampleRate, &log);
    echoes.push_back("settings " + request.settingsSet + ":");
    for (size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
      echoes.push_back(log.substr(start, end - start));
  }
  for (const ResolvedSetting& setting : resolved) {
    const RegisteredControl* control = host.FindControl(setting.controlId);
    if (setting.controlId == kFrameSizeControl && control != nullptr &&
        control->record.valueType == VT_INT)
      std::memcpy(&applied.askedFrameSize, setting.value.data(), sizeof applied.askedFrameSize);
    const AppliedSetting result = ApplySetting(host, setting);
    echoes.push_back(result.echo);
    if (!result.warning.empty()) echoes.push_back(result.warning);
  }
  return applied;
}

// The host frame that an internal frame of n samples needs: the power of two at or above n,
// within the internal frames that the effect takes (16 to 16384).
int32_t HostFrameFitting(int32_t n) {
  int32_t frame = 16;
  while (frame < n && frame < 16384) frame *= 2;
  return frame;
}

void Note(const ProcessRequest& request, FileReport& report, const std::string& message,
          MessageKind kind = MessageKind::Note) {
  report.messages.push_back(message);
  if (request.onMessage) request.onMessage(report.input, kind, message);
}

// The echoes of the settings applied, and the warnings among them.
void NoteEchoes(const ProcessRequest& request, FileReport& report,
                const std::vector<std::string>& echoes) {
  for (const std::string& echo : echoes)
    Note(request, report, echo,
         echo.rfind("warning: ", 0) == 0 ? MessageKind::Warning : MessageKind::Setting);
}

HostConfig ConfigFor(const AudioInfo& info, int32_t hostFrameSize) {
  HostConfig config;
  config.recordCalls = false;  // nothing here reads them
  config.frameSize = hostFrameSize;
  config.sampleRate = info.sampleRate;
  // 32-bit files (integer or float) ask for the host's 32-bit sample type.
  const bool wide = info.format == SampleFormat::Pcm32 || info.format == SampleFormat::Float32 ||
                    info.format == SampleFormat::Other;
  config.sampleType = wide ? kSampleType32Bit : 1;
  return config;
}

double FullScale(const HostConfig& config) {
  return config.sampleType == kSampleType32Bit ? 2147483392.0 : 32768.0;
}

// The lead-in in seconds: --lead-in's, else the named set's, else none.
double LeadInSeconds(const ProcessRequest& request) {
  if (request.leadInSeconds >= 0.0) return request.leadInSeconds;
  if (request.settingsSet.empty()) return 0.0;
  return FindSettingsSet(request.settingsSet)->leadInSeconds;
}

// The output's properties: the input's, in the sample format asked for or the nearest to the
// input's that the output's container holds.
AudioInfo OutputInfo(const ProcessRequest& request, const AudioInfo& input,
                     const std::string& output) {
  AudioInfo info = input;
  const Container container = output == "-" ? Container::Wav : ContainerOfName(output);
  info.format =
      request.formatGiven ? request.format : NearestWritableFormat(container, input.format);
  return info;
}

// How often the channel gain's limit acted in this file's effect (its counts, read by id), and a
// warning when it did: a gain held at +40 dB means settings that ask for far more amplification
// than speech needs (absurd speech-model values), and an output much louder than its input.
void NoteGainLimit(const ProcessRequest& request, FileReport& report, HostedEffect& host) {
  report.limitedChannelFrames = static_cast<int64_t>(host.GetDouble(kGainLimitedFramesControl));
  report.gainChannelFrames = static_cast<int64_t>(host.GetDouble(kGainFramesControl));
  if (report.limitedChannelFrames <= 0) return;
  const double share = 100.0 * static_cast<double>(report.limitedChannelFrames) /
                       static_cast<double>(std::max<int64_t>(report.gainChannelFrames, 1));
  Note(request, report,
       "warning: the channel gain was held at its limit of +40 dB in " +
           std::to_string(report.limitedChannelFrames) + " of " +
           std::to_string(report.gainChannelFrames) + " channel-frames (" + FormatNumber(share) +
           " %): the settings ask for more gain than speech needs, and the output is louder "
           "than its input there",
       MessageKind::Warning);
}

void ProcessInto(const PluginLibrary& library, const ProcessRequest& request, FileReport& report,
                 const ProgressCallback& progress) {
  std::unique_ptr<AudioReader> reader = OpenAudioReader(report.input);
  const AudioInfo& info = reader->info();
  report.sampleRate = info.sampleRate;
  report.channels = info.channels;
  if (info.channels > kMaxEffectChannels)
    throw std::runtime_error("'" + report.input + "' has " + std::to_string(info.channels) +
                             " channels; the effect takes at most " +
                             std::to_string(kMaxEffectChannels));
  // The output is made before the effect, so that what can go wrong with it is said before the
  // settings are echoed.
  if (request.makeOutputFolder && report.output != "-") {
    const std::filesystem::path folder = FilePath(report.output).parent_path();
    std::error_code error;
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    if (error)
      throw std::runtime_error("cannot make the folder '" + FileName(folder) +
                               "': " + error.message());
  }
  const AudioInfo outputInfo = OutputInfo(request, info, report.output);
  report.outputFormat = outputInfo.format;
  std::unique_ptr<AudioWriter> writer =
      OpenAudioWriter(report.output, outputInfo, request.existingOutput);
  const int32_t effectChannels = std::max(info.channels, 2);
  if (info.channels == 1)
    Note(request, report, "mono file: both effect channels get it, channel 0 is written back");

  // An internal frame larger than the host frame is limited to the host frame by the effect;
  // when the request asks for one, the host frame is raised to fit it, as a host would, and the
  // effect is made again with it.
  int32_t hostFrameSize = request.hostFrameSize;
  std::unique_ptr<HostedEffect> host = CreateEffect(library, ConfigFor(info, hostFrameSize));
  host->DefineControls();
  AppliedRequest applied = ApplyRequest(*host, request);
  const int32_t fitting = HostFrameFitting(applied.askedFrameSize);
  if (fitting > hostFrameSize && ReadInternalFrameSize(*host) < fitting) {
    host.reset();
    host = CreateEffect(library, ConfigFor(info, fitting));
    host->DefineControls();
    applied = ApplyRequest(*host, request);
    Note(request, report,
         "host frame raised from " + std::to_string(hostFrameSize) + " to " +
             std::to_string(fitting) + " samples to fit the internal frame of " +
             std::to_string(applied.askedFrameSize) + " asked for");
    hostFrameSize = fitting;
  }
  const HostConfig config = host->config();
  NoteEchoes(request, report, applied.echoes);
  SetChannelCount(*host, effectChannels);

  // The effect runs whole internal frames within each host frame: with a host frame shorter
  // than its internal frame it would output nothing at all. An internal frame that the effect
  // chose itself then comes down to the host frame, as far as the effect allows.
  int32_t internalFrameSize = ReadInternalFrameSize(*host);
  if (internalFrameSize > hostFrameSize) {
    host->SetInt(kFrameSizeControl, hostFrameSize);
    internalFrameSize = ReadInternalFrameSize(*host);
    Note(request, report,
         "the host frame of " + std::to_string(hostFrameSize) +
             " samples is shorter than the effect's internal frame: "
             "internal frame set to " +
             std::to_string(internalFrameSize));
  }
  if (internalFrameSize > hostFrameSize)
    throw std::runtime_error("the host frame of " + std::to_string(hostFrameSize) +
                             " samples is shorter than the effect's internal frame of " +
                             std::to_string(internalFrameSize) + "; choose a larger --frame");

  StreamSettings stream;
  stream.hostFrameSize = hostFrameSize;
  stream.effectChannels = effectChannels;
  stream.internalFrameSize = internalFrameSize;
  stream.fullScale = FullScale(config);
  stream.align = request.align;
  report.internalFrameSize = stream.internalFrameSize;

  // The lead-in: the opening of the recording's sound read ahead.
  const double leadInSeconds = LeadInSeconds(request);
  if (leadInSeconds > 0.0) {
    auto leadIn =
        std::make_unique<LeadInReader>(std::move(reader), leadInSeconds, stream.internalFrameSize);
    stream.leadInFrames = leadIn->Plan().frames;
    stream.silentFrames = leadIn->SkippedFrames();
    reader = std::move(leadIn);
    Note(request, report,
         "lead-in: the noise learnt on the first " +
             FormatNumber(static_cast<double>(stream.leadInFrames) / info.sampleRate) +
             " s before the output begins");
  }
  if (request.readBack)
    for (const RegisteredControl& control : host->controls())
      if (control.infoKind != INFO_BUTTON && control.record.controlId != kChannelControl)
        report.readBack.push_back(ReadControl(*host, control));

  host->ResetState();
  const auto start = std::chrono::steady_clock::now();
  report.frames = StreamThroughEffect(*host, *reader, *writer, stream, [&](int64_t frames) {
    if (progress) progress(info, frames);
  });
  report.elapsedSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  report.audioSeconds = static_cast<double>(report.frames) / info.sampleRate;
  NoteGainLimit(request, report, *host);

  // The state first: a failure to save it leaves the output unwritten too.
  if (!request.saveStatePath.empty()) {
    host->savedBlocks.clear();
    host->SaveState();
    WriteStateFile(request.saveStatePath, host->savedBlocks);
    Note(request, report, "state saved to '" + request.saveStatePath + "'");
  }
  writer->Commit();
}

}  // namespace

void CheckSettings(const PluginLibrary& library, const ProcessRequest& request) {
  // What can be wrong is a --set name or value: a state, a preset and a named set are taken as
  // they are (the state file was read and checked already). Without --set no effect is made,
  // which a short file's run would notice.
  if (request.settings.empty()) return;
  HostedEffect host(library, HostConfig{});
  host.DefineControls();
  ResolveRequestSettings(host, request);
}

FileReport ProcessFile(const PluginLibrary& library, const ProcessRequest& request,
                       const std::string& input, const std::string& output,
                       const ProgressCallback& progress) {
  FileReport report;
  report.input = input;
  report.output = output;
  try {
    ProcessInto(library, request, report, progress);
    report.ok = true;
  } catch (const TargetExists& exists) {
    report.skipped = true;
    report.error = exists.what();
  } catch (const std::exception& error) {
    report.error = error.what();
  }
  return report;
}
