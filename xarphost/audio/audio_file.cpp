/*
 * Decides which reader or writer handles a path and keeps the rules on which container holds which
 * sample format. Reading goes by the content of a regular file: a RIFF/WAVE header leads to the
 * built-in WAV reader, anything else to libsndfile where the build has it. Writing goes by the
 * output's name alone. The functions share no state; they are tied together by the name functions,
 * which the parsers search, and by ContainerHolds, on which NearestWritableFormat rests.
 */
#include "xarphost/audio/audio_file.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "xarphost/audio/sndfile_audio.h"
#include "xarphost/file_safety/native_file.h"

namespace {

// Lower-cased and with its dot: "talk.WAV" gives ".wav". A name that is nothing but ".wav" has no
// extension by std::filesystem's rules and gives an empty string.
std::string Extension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // tolower is undefined for negative values other than EOF, which a plain char holds for
  // non-ASCII bytes where char is signed; hence the cast.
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
  // A file shorter than 12 bytes fails on the count. Bytes 4 to 7, the RIFF size, are not
  // compared.
  return got == sizeof header && std::memcmp(header, "RIFF", 4) == 0 &&
         std::memcmp(header + 8, "WAVE", 4) == 0;
}

// The way out for a format that xarphost does not read.
std::string ConversionHint(const std::string& path) {
#if defined(_WIN32)
  const std::string quoted = "\"" + path + "\"";  // as cmd.exe takes it
#else
  const std::string quoted = "'" + path + "'";
#endif
  return "; convert it to WAV on the way in: ffmpeg -i " + quoted +
         " -f wav - | xarphost process - OUT";
}

}  // namespace

// VOXCLEAN_HAVE_SNDFILE stands in an expression here, so it must be defined as 0 in a build
// without libsndfile; leaving it undefined satisfies #if but does not compile here.
bool CanWrite(Container container) {
  return container == Container::Wav || (container == Container::Flac && VOXCLEAN_HAVE_SNDFILE);
}

const char* ContainerName(Container container) {
  return container == Container::Wav ? "wav" : container == Container::Flac ? "flac" : "other";
}

// Case matters, and "other" is refused although ContainerName returns it. On false, container
// keeps its old value.
bool ParseContainer(const std::string& name, Container& container) {
  for (Container candidate : {Container::Wav, Container::Flac}) {
    if (name == ContainerName(candidate)) {
      container = candidate;
      return true;
    }
  }
  return false;
}

Container ContainerOfName(const std::string& path) {
  const std::string extension = Extension(path);
  if (extension == ".wav" || extension == ".wave") return Container::Wav;
  if (extension == ".flac") return Container::Flac;
  return Container::Other;
}

bool ContainerHolds(Container container, SampleFormat format) {
  if (container == Container::Flac)
    return format == SampleFormat::Pcm16 || format == SampleFormat::Pcm24;
  return format != SampleFormat::Other;
}

// For FLAC, MuLaw becomes Pcm16, while Pcm32, Float32 and Other become Pcm24. For the other
// containers only SampleFormat::Other gets past the first test, and it becomes Float32.
SampleFormat NearestWritableFormat(Container container, SampleFormat format) {
  if (ContainerHolds(container, format)) return format;
  if (container != Container::Flac) return SampleFormat::Float32;
  const bool narrow =
      format == SampleFormat::Pcm8 || format == SampleFormat::MuLaw || format == SampleFormat::ALaw;
  return narrow ? SampleFormat::Pcm16 : SampleFormat::Pcm24;
}

std::string ReadableFormatsText() {
#if VOXCLEAN_HAVE_SNDFILE
  return "WAV, FLAC, MP3, Ogg Vorbis, Opus, AIFF, CAF, W64 and the other formats of libsndfile";
#else
  return "WAV only";
#endif
}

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

// Accepts exactly the strings of SampleFormatName, so a new format needs both a case there and an
// entry in this list. On false, format is left alone.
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
  // Passing an error code keeps these queries from throwing; a query that fails counts as false.
  std::error_code error;
  if (path != "-" && !std::filesystem::exists(FilePath(path), error))
    throw std::runtime_error("cannot open '" + path + "': no such file");
  if (path != "-" && std::filesystem::is_directory(FilePath(path), error))
    throw std::runtime_error("'" + path + "' is a folder, not an audio file");
  // A FIFO, a pipe (/dev/stdin, a process substitution) or a device can be read once only: it
  // is a WAV stream, as standard input is, and is not looked at before the reader opens it.
  const bool stream = path == "-" || !std::filesystem::is_regular_file(FilePath(path), error);
  // The order matters: IsRiffWave would use up the first 12 bytes of a stream, so it must not run
  // for one.
  if (stream || IsRiffWave(path)) {
    try {
      return OpenWavReader(path);
    } catch (const UnsupportedAudioFormat& unsupported) {
#if VOXCLEAN_HAVE_SNDFILE
      // libsndfile may read what the built-in reader does not; where it cannot either, the
      // built-in reader's message says what the file holds (libsndfile's often says nothing).
      if (!stream) {
        // Regular files only, since a second reader can start again from the first byte.
        try {
          return OpenSndfileReader(path);
        } catch (const std::runtime_error&) {
          throw UnsupportedAudioFormat(std::string(unsupported.what()) +
                                       "; libsndfile does not read it either");
        }
      }
#endif
      // Reached for a stream, or in a build without libsndfile: the built-in reader's own
      // exception goes on unchanged.
      throw;
    }
  }
#if VOXCLEAN_HAVE_SNDFILE
  try {
    return OpenSndfileReader(path);
  } catch (const UnreadableAudio& unreadable) {
    throw UnreadableAudio(unreadable.what() + ConversionHint(path));
  }
#else
  throw UnreadableAudio("cannot read '" + path + "': it is not a WAV file, and this build reads " +
                        ReadableFormatsText() + ConversionHint(path));
#endif
}

std::unique_ptr<AudioWriter> OpenAudioWriter(const std::string& path, const AudioInfo& info,
                                             ExistingTarget existing) {
  // The name overrides info.container, so the copy's container is always set below; "-" means WAV.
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
  // Only Other is replaced. A format that FLAC does not hold, such as Pcm32, is passed to the
  // writer as it is; NearestWritableFormat is not applied here.
  if (target.format == SampleFormat::Other) target.format = SampleFormat::Float32;
  // WAV through the built-in writer in every build, so that every build writes the same bytes.
  if (target.container == Container::Wav) return OpenWavWriter(path, target, existing);
#if VOXCLEAN_HAVE_SNDFILE
  return OpenSndfileWriter(path, target, existing);
#else
  throw std::runtime_error("cannot write '" + path +
                           "': this build writes WAV files only (it has no libsndfile)");
#endif
}
