#include "xarphost/hosting/effect_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/control_ids.h"
#include "xarphost/hosting/effect_limits.h"
#include "xarphost/hosting/unwritten_sample.h"

namespace {

// Why the effect wrote no audio. It builds its engine (its buffers and filter states) whenever
// the sizes change, and does nothing in Process without one; the largest part by far is the
// noise history of each channel: K = N + 1 bins of D frames of doubles. Beyond the effect's
// own limits that is the cause; within them the storage could not be had, which on a 32-bit
// build is most likely its address space.
std::string EngineNotBuiltMessage(HostedEffect& host, int32_t channels) {
  const int32_t n = host.GetInt(kFrameSizeControl);
  const int32_t history = host.GetInt(kHistoryControl);
  const double channelBytes = 8.0 * (static_cast<double>(n) + 1.0) * history;
  const double historyBytes = channelBytes * channels;
  std::string message = "the effect wrote no audio: it could not build its engine for " +
                        std::to_string(channels) + " channels at an internal frame of " +
                        std::to_string(n) + " samples with a noise history of " +
                        std::to_string(history) + " frames (the histories take " +
                        Megabytes(historyBytes) + ", " + Megabytes(channelBytes) + " per channel)";
  if (channelBytes > kMaxChannelHistoryBytes || historyBytes > kMaxHistoryBytes) {
    message += ": beyond the effect's limit of " + Megabytes(kMaxChannelHistoryBytes) +
               " per channel and " + Megabytes(kMaxHistoryBytes) + " in all";
  } else if (sizeof(void*) == 4) {
    message +=
        ": the storage could not be had, most likely because a 32-bit effect has at most "
        "2 to 4 GB of address space; a 64-bit build takes it";
  } else {
    message += ": the storage could not be had";
  }
  return message + "; use a smaller internal frame (--set 0=N) or history (--set 4=D)";
}

// Throws when Process left an audio output sample unwritten.
void CheckEveryOutputWritten(HostedEffect& host, const std::vector<std::vector<double>>& outputs,
                             int32_t channels) {
  size_t unwritten = 0, total = 0;
  for (int32_t c = 0; c < channels; ++c) {
    for (const double sample : outputs[c]) unwritten += IsUnwritten(sample) ? 1 : 0;
    total += outputs[c].size();
  }
  if (unwritten == 0) return;
  if (unwritten == total) throw std::runtime_error(EngineNotBuiltMessage(host, channels));
  throw std::runtime_error("the effect left " + std::to_string(unwritten) + " of " +
                           std::to_string(total) + " output samples of a host frame unwritten");
}

}  // namespace

int64_t StreamThroughEffect(HostedEffect& host, AudioReader& reader, AudioWriter& writer,
                            const StreamSettings& settings,
                            const std::function<void(int64_t)>& progress) {
  const int32_t fileChannels = reader.info().channels;
  const int32_t channels = settings.effectChannels;
  const size_t frame = static_cast<size_t>(settings.hostFrameSize);
  const size_t n = static_cast<size_t>(settings.internalFrameSize);

  // The pins: one record per audio channel, and the two diagnostic outputs behind the audio
  // outputs with buffers of K and L doubles, which the effect announces but leaves untouched
  // (so they are not filled either, and their pages are never touched).
  std::vector<std::vector<double>> inputSamples(channels, std::vector<double>(frame));
  std::vector<std::vector<double>> outputSamples(channels, std::vector<double>(frame));
  const std::unique_ptr<double[]> gainFunction(new double[n + 1]);
  const std::unique_ptr<double[]> impulseResponse(new double[2 * n]);
  std::vector<PinBuffer> inputPins(channels);
  std::vector<PinBuffer> outputPins(channels + 2);
  std::vector<PinBuffer*> inputs(channels);
  std::vector<PinBuffer*> outputs(channels + 2);
  for (int32_t c = 0; c < channels; ++c) {
    inputPins[c].samples = inputSamples[c].data();
    outputPins[c].samples = outputSamples[c].data();
    inputs[c] = &inputPins[c];
  }
  outputPins[channels].samples = gainFunction.get();
  outputPins[channels + 1].samples = impulseResponse.get();
  for (int32_t p = 0; p < channels + 2; ++p) outputs[p] = &outputPins[p];
  // A host frame whose output is all dropped (the lead-in's) goes without output pins, which
  // spares the effect its inverse transforms: the output it is then given is the same. Not when
  // the shelving acts on the output: its filters advance only on written output.
  const std::vector<PinBuffer*> noOutputs(channels + 2, nullptr);
  const bool dropWithoutPins = host.GetInt(kShelvingPositionControl) != kShelvingDownStream;

  // The file's frames, interleaved: read into, then written from once the effect has run.
  std::vector<double> interleaved(frame * fileChannels);
  // The leading silence that the reader does not give, as it is.
  const int64_t silent = settings.silentFrames;
  for (int64_t done = 0; done < silent;) {
    const int64_t count = std::min<int64_t>(static_cast<int64_t>(frame), silent - done);
    writer.Write(interleaved.data(), count);
    done += count;
  }
  // Frames read count the lead-in; the output for it is dropped with the latency. Frames
  // written count the silence.
  const int64_t leadIn = settings.leadInFrames;
  int64_t framesRead = 0;
  int64_t framesWritten = silent;
  // The recording's frames read so far: the silence, then those read after the lead-in.
  auto recordingRead = [&]() { return silent + std::max<int64_t>(framesRead - leadIn, 0); };
  int64_t toSkip = leadIn + (settings.align ? static_cast<int64_t>(n) : 0);
  bool inputDone = false;
  while (!inputDone || framesWritten < recordingRead()) {
    // The next host frame of input; zeros once the file has ended (the padding of the last
    // frame, and the frames that flush the latency out).
    size_t got = 0;
    if (!inputDone) {
      got = static_cast<size_t>(reader.Read(interleaved.data(), static_cast<int64_t>(frame)));
      framesRead += static_cast<int64_t>(got);
      inputDone = got < frame;
      progress(recordingRead());
    }
    for (int32_t c = 0; c < channels; ++c) {
      // A mono file feeds the same samples to both channels.
      const int32_t source = std::min(c, fileChannels - 1);
      double* pin = inputSamples[c].data();
      for (size_t i = 0; i < got; ++i)
        pin[i] = interleaved[i * fileChannels + source] * settings.fullScale;
      std::fill(pin + got, pin + frame, 0.0);
    }
    // Output sample j (after the skipped lead-in and latency) lines up with input sample j.
    const int64_t skip = std::min<int64_t>(toSkip, static_cast<int64_t>(frame));
    toSkip -= skip;
    if (skip == static_cast<int64_t>(frame) && dropWithoutPins) {
      host.Process(inputs.data(), noOutputs.data());
      continue;
    }
    for (int32_t c = 0; c < channels; ++c)
      std::fill(outputSamples[c].begin(), outputSamples[c].end(), UnwrittenSample());
    host.Process(inputs.data(), outputs.data());
    CheckEveryOutputWritten(host, outputSamples, channels);
    const int64_t count =
        std::min<int64_t>(static_cast<int64_t>(frame) - skip, recordingRead() - framesWritten);
    if (count <= 0) continue;
    const double outputScale = 1.0 / settings.fullScale;
    for (int32_t c = 0; c < fileChannels; ++c) {
      const double* pin = outputSamples[c].data() + skip;
      for (int64_t i = 0; i < count; ++i)
        interleaved[static_cast<size_t>(i) * fileChannels + c] = pin[i] * outputScale;
    }
    writer.Write(interleaved.data(), count);
    framesWritten += count;
  }
  return framesWritten;
}
