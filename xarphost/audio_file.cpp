#include "xarphost/audio_file.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "xarphost/native_file.h"
#include "xarphost/sndfile_audio.h"

namespace {

std::string Extension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// Whether the file starts as a RIFF/WAVE file does.
bool IsRiffWave(const std::string& path) {
  std::FILE* file = OpenFile(path, "rb");
  if (file == nullptr) return false;
  char header[12] = {};
  const size_t got = std::fread(header, 1, sizeof header, file);
  std::fclose(file);
  return got == sizeof header && std::memcmp(header, "RIFF", 4) == 0 &&
         std::memcmp(header + 8, "WAVE", 4) == 0;
}

}  // namespace

const char* SampleFormatName(SampleFormat format) {
  switch (format) {
    case SampleFormat::Pcm16:
      return "pcm16";
    case SampleFormat::Pcm24:
      return "pcm24";
    case SampleFormat::Pcm32:
      return "pcm32";
    case SampleFormat::Float32:
      return "float";
    case SampleFormat::Pcm8:
      return "pcm8";
    case SampleFormat::MuLaw:
      return "ulaw";
    case SampleFormat::ALaw:
      return "alaw";
    default:
      return "other";
  }
}

bool ParseSampleFormat(const std::string& name, SampleFormat& format) {
  for (SampleFormat candidate :
       {SampleFormat::Pcm16, SampleFormat::Pcm24, SampleFormat::Pcm32, SampleFormat::Float32,
        SampleFormat::Pcm8, SampleFormat::MuLaw, SampleFormat::ALaw}) {
    if (name == SampleFormatName(candidate)) {
      format = candidate;
      return true;
    }
  }
  return false;
}

std::unique_ptr<AudioReader> OpenAudioReader(const std::string& path) {
  std::error_code error;
  if (path != "-" && !std::filesystem::exists(FilePath(path), error))
    throw std::runtime_error("cannot open '" + path + "': no such file");
  // A FIFO, a pipe (/dev/stdin, a process substitution) or a device can be read once only: it
  // is a WAV stream, as standard input is, and is not looked at before the reader opens it.
  const bool stream = path == "-" || !std::filesystem::is_regular_file(FilePath(path), error);
  if (stream || IsRiffWave(path)) {
    try {
      return OpenWavReader(path);
    } catch (const UnsupportedAudioFormat& unsupported) {
#if VOXCLEAN_HAVE_SNDFILE
      // libsndfile may read what the built-in reader does not; where it cannot either, the
      // built-in reader's message says what the file holds (libsndfile's often says nothing).
      if (!stream) {
        try {
          return OpenSndfileReader(path);
        } catch (const std::runtime_error&) {
          throw UnsupportedAudioFormat(std::string(unsupported.what()) +
                                       "; libsndfile does not read it either");
        }
      }
#endif
      throw;
    }
  }
#if VOXCLEAN_HAVE_SNDFILE
  return OpenSndfileReader(path);
#else
  return OpenWavReader(path);  // which says why the file is no WAV file
#endif
}

std::unique_ptr<AudioWriter> OpenAudioWriter(const std::string& path, const AudioInfo& info) {
  AudioInfo target = info;
  const std::string extension = Extension(path);
  if (path == "-" || extension == ".wav" || extension == ".wave") {
    target.container = Container::Wav;
  } else if (extension == ".flac") {
    target.container = Container::Flac;
  } else {
    throw std::runtime_error("cannot write '" + path +
                             "': the output's name must end in .wav or .flac");
  }
  if (target.format == SampleFormat::Other) target.format = SampleFormat::Float32;
  // WAV through the built-in writer in every build, so that every build writes the same bytes.
  if (target.container == Container::Wav) return OpenWavWriter(path, target);
#if VOXCLEAN_HAVE_SNDFILE
  return OpenSndfileWriter(path, target);
#else
  throw std::runtime_error("cannot write '" + path +
                           "': this build writes WAV files only (it has no libsndfile)");
#endif
}
