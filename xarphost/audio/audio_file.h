// Audio files as xarphost reads and writes them: interleaved samples at nominal full scale ±1,
// streamed a block at a time. Two back ends stand behind one interface: a built-in RIFF/WAVE
// reader and writer (PCM 8, 16, 24 and 32 bits, IEEE float 32 bits, u-law, A-law) in every
// build, which reads WAV files strictly and the same way from files and streams (a truncated
// file is an error, not a shorter recording) and serves the standard streams and FIFOs; and
// libsndfile where the build has it, for FLAC, the other formats it knows and the WAV encodings
// that the built-in reader does not take.
//
// Thread safety: one object per thread; separate objects are independent.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "xarphost/file_safety/temporary_output.h"

// How samples are stored in a file. Pcm8 is unsigned (the WAV form); MuLaw and ALaw are the
// 8-bit logarithmic codes of telephony.
enum class SampleFormat { Pcm16, Pcm24, Pcm32, Float32, Pcm8, MuLaw, ALaw, Other };

// "pcm16", "pcm24", "pcm32", "float", "pcm8", "ulaw", "alaw" or "other".
const char* SampleFormatName(SampleFormat format);
// Parses a --format value; false when the name is none of the writable formats.
bool ParseSampleFormat(const std::string& name, SampleFormat& format);

enum class Container { Wav, Flac, Other };

// The containers that this build writes: WAV everywhere, FLAC where it has libsndfile.
bool CanWrite(Container container);
// "wav" or "flac"; and the container of such a name (false for another name).
const char* ContainerName(Container container);
bool ParseContainer(const std::string& name, Container& container);
// The container that a file's name stands for by its extension (any letter case): .wav and
// .wave, .flac; Other for any other name.
Container ContainerOfName(const std::string& path);
// The sample format that an output in container takes for an input in format when none is
// asked for: the input's where the container holds it, else the nearest it holds (FLAC: pcm16
// for 8- and 16-bit inputs, pcm24 for wider ones and float; WAV: float for formats that none
// of the writers has).
SampleFormat NearestWritableFormat(Container container, SampleFormat format);
// Whether container holds samples in format (FLAC: pcm16 and pcm24 only).
bool ContainerHolds(Container container, SampleFormat format);

// The names of the formats this build reads, for messages ("WAV" or "WAV, FLAC, MP3, ...").
std::string ReadableFormatsText();

struct AudioInfo {
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int64_t frames = -1;  // -1 when the length is not known in advance (a stream)
  SampleFormat format = SampleFormat::Pcm16;
  Container container = Container::Wav;
};

class AudioReader {
 public:
  virtual ~AudioReader() = default;
  const AudioInfo& info() const { return info_; }
  // Reads up to frames frames of info().channels interleaved samples; fewer only at the end.
  // Throws std::runtime_error naming the file when the data cannot be read.
  virtual int64_t Read(double* samples, int64_t frames) = 0;

 protected:
  AudioInfo info_;
};

class AudioWriter {
 public:
  virtual ~AudioWriter() = default;  // without Commit, the target is left as it was
  // Writes frames interleaved frames; integer formats clip to full scale.
  virtual void Write(const double* samples, int64_t frames) = 0;
  // Completes the file and puts it in place of the target.
  virtual void Commit() = 0;
};

// A well-formed file in a sample format that the built-in back end does not read.
class UnsupportedAudioFormat : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file in a format that this build does not read at all (m4a, a text file); the message
// names the way out, a conversion to WAV by ffmpeg piped into xarphost.
class UnreadableAudio : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Opens path for reading; "-" is a WAV stream on standard input. Throws std::runtime_error with
// a message naming the file when it is missing, a folder, unreadable, corrupt, truncated or
// unsupported; UnreadableAudio when it is in a format that the build does not read.
std::unique_ptr<AudioReader> OpenAudioReader(const std::string& path);

// Creates a writer for path in the container its extension names (.wav, or .flac where the
// build has libsndfile); info's container is not used. WAV files are written by the built-in
// writer in every build. Samples go to a temporary file beside the target, renamed over it by
// Commit (or, with ExistingTarget::Keep, put in its place only if none is there); "-" writes a
// WAV stream to standard output. Throws std::runtime_error when the name has another
// extension, the file cannot be created or the container cannot hold the format.
std::unique_ptr<AudioWriter> OpenAudioWriter(const std::string& path, const AudioInfo& info,
                                             ExistingTarget existing = ExistingTarget::Replace);

// The built-in back end alone, whatever the build has; for tests and streams.
std::unique_ptr<AudioReader> OpenWavReader(const std::string& path);
std::unique_ptr<AudioWriter> OpenWavWriter(const std::string& path, const AudioInfo& info,
                                           ExistingTarget existing = ExistingTarget::Replace);
