#include "xarphost/effect_stream.h"

#include <algorithm>
#include <vector>

int64_t StreamThroughEffect(HostedEffect& host, AudioReader& reader, AudioWriter& writer,
                            const StreamSettings& settings,
                            const std::function<void(int64_t)>& progress) {
  const int32_t fileChannels = reader.info().channels;
  const int32_t channels = settings.effectChannels;
  const size_t frame = static_cast<size_t>(settings.hostFrameSize);
  const size_t n = static_cast<size_t>(settings.internalFrameSize);

  // The pins: one record per audio channel, and the two diagnostic outputs behind the audio
  // outputs with buffers of K and L doubles, which the effect announces but leaves untouched.
  std::vector<std::vector<double>> inputSamples(channels, std::vector<double>(frame));
  std::vector<std::vector<double>> outputSamples(channels, std::vector<double>(frame));
  std::vector<double> gainFunction(n + 1);
  std::vector<double> impulseResponse(2 * n);
  std::vector<PinBuffer> inputPins(channels);
  std::vector<PinBuffer> outputPins(channels + 2);
  std::vector<PinBuffer*> inputs(channels);
  std::vector<PinBuffer*> outputs(channels + 2);
  for (int32_t c = 0; c < channels; ++c) {
    inputPins[c].samples = inputSamples[c].data();
    outputPins[c].samples = outputSamples[c].data();
    inputs[c] = &inputPins[c];
  }
  outputPins[channels].samples = gainFunction.data();
  outputPins[channels + 1].samples = impulseResponse.data();
  for (int32_t p = 0; p < channels + 2; ++p) outputs[p] = &outputPins[p];

  std::vector<double> interleavedIn(frame * fileChannels);
  std::vector<double> interleavedOut(frame * fileChannels);
  int64_t framesRead = 0;
  int64_t framesWritten = 0;
  int64_t toSkip = settings.align ? static_cast<int64_t>(n) : 0;
  bool inputDone = false;
  while (!inputDone || framesWritten < framesRead) {
    // The next host frame of input; zeros once the file has ended (the padding of the last
    // frame, and the frames that flush the latency out).
    size_t got = 0;
    if (!inputDone) {
      got = static_cast<size_t>(reader.Read(interleavedIn.data(), static_cast<int64_t>(frame)));
      framesRead += static_cast<int64_t>(got);
      inputDone = got < frame;
      progress(framesRead);
    }
    for (int32_t c = 0; c < channels; ++c) {
      // A mono file feeds the same samples to both channels.
      const int32_t source = std::min(c, fileChannels - 1);
      double* pin = inputSamples[c].data();
      for (size_t i = 0; i < got; ++i)
        pin[i] = interleavedIn[i * fileChannels + source] * settings.fullScale;
      std::fill(pin + got, pin + frame, 0.0);
    }
    host.Process(inputs.data(), outputs.data());

    // Output sample j (after the skipped latency) lines up with input sample j.
    const int64_t skip = std::min<int64_t>(toSkip, static_cast<int64_t>(frame));
    toSkip -= skip;
    const int64_t count =
        std::min<int64_t>(static_cast<int64_t>(frame) - skip, framesRead - framesWritten);
    if (count <= 0) continue;
    const double outputScale = 1.0 / settings.fullScale;
    for (int32_t c = 0; c < fileChannels; ++c) {
      const double* pin = outputSamples[c].data() + skip;
      for (int64_t i = 0; i < count; ++i)
        interleavedOut[static_cast<size_t>(i) * fileChannels + c] = pin[i] * outputScale;
    }
    writer.Write(interleavedOut.data(), count);
    framesWritten += count;
  }
  return framesWritten;
}
