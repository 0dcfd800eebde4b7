#include "xarphost/audio_file.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "xarphost/sndfile_audio.h"

namespace {

std::string Extension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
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
    default:
      return "other";
  }
}

bool ParseSampleFormat(const std::string& name, SampleFormat& format) {
  for (SampleFormat candidate :
       {SampleFormat::Pcm16, SampleFormat::Pcm24, SampleFormat::Pcm32, SampleFormat::Float32}) {
    if (name == SampleFormatName(candidate)) {
      format = candidate;
      return true;
    }
  }
  return false;
}

std::unique_ptr<AudioReader> OpenAudioReader(const std::string& path) {
  std::error_code error;
  if (path != "-" && !std::filesystem::exists(path, error))
    throw std::runtime_error("cannot open '" + path + "': no such file");
#if VOXCLEAN_HAVE_SNDFILE
  if (path != "-") return OpenSndfileReader(path);
#endif
  return OpenWavReader(path);
}

std::unique_ptr<AudioWriter> OpenAudioWriter(const std::string& path, const AudioInfo& info) {
  AudioInfo target = info;
  const std::string extension = Extension(path);
  if (extension == ".wav") target.container = Container::Wav;
  if (extension == ".flac") target.container = Container::Flac;
  if (path == "-") target.container = Container::Wav;
  if (target.format == SampleFormat::Other) target.format = SampleFormat::Float32;
#if VOXCLEAN_HAVE_SNDFILE
  if (path != "-") return OpenSndfileWriter(path, target);
#endif
  if (target.container != Container::Wav)
    throw std::runtime_error("cannot write '" + path +
                             "': this build writes WAV files only (it has no libsndfile)");
  return OpenWavWriter(path, target);
}
