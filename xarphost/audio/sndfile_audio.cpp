/*
 * Reads and writes audio through libsndfile's functions, which are loaded when the first reader,
 * writer or list of names needs them. A reader translates the library's description of the file
 * into AudioInfo once, then passes blocks of doubles through. A writer makes all its checks before
 * it creates a temporary file, takes any number of Write calls, and needs one Commit at the end to
 * close that file and put it in place. Library failures come out as exceptions that name the file.
 */
#include "xarphost/audio/sndfile_audio.h"

#if VOXCLEAN_HAVE_SNDFILE

#include <memory>
#include <stdexcept>

#include "xarphost/audio/sndfile_library.h"
#include "xarphost/file_safety/output_target.h"
#include "xarphost/file_safety/temporary_output.h"

namespace {

// The library, or an error that says what could not be done without it.
const SndfileLibrary& Library(const std::string& what) {
  try {
    return Sndfile();
  } catch (const std::runtime_error& error) {
    // Puts the failed operation and the path before the loader's reason, which knows neither.
    throw std::runtime_error(what + ": " + error.what());
  }
}

SampleFormat FormatOf(int format) {
  // The mask drops the container and byte order bits, leaving the sample encoding.
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16:
      return SampleFormat::Pcm16;
    case SF_FORMAT_PCM_24:
      return SampleFormat::Pcm24;
    case SF_FORMAT_PCM_32:
      return SampleFormat::Pcm32;
    case SF_FORMAT_FLOAT:
      return SampleFormat::Float32;
    // Signed and unsigned 8-bit samples need no distinction, since the library delivers both as
    // doubles.
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return SampleFormat::Pcm8;
    case SF_FORMAT_ULAW:
      return SampleFormat::MuLaw;
    case SF_FORMAT_ALAW:
      return SampleFormat::ALaw;
    default:
      return SampleFormat::Other;
  }
}

int SubtypeOf(SampleFormat format) {
  switch (format) {
    case SampleFormat::Pcm16:
      return SF_FORMAT_PCM_16;
    case SampleFormat::Pcm24:
      return SF_FORMAT_PCM_24;
    case SampleFormat::Pcm32:
      return SF_FORMAT_PCM_32;
    // The remaining formats, the 8-bit ones included, are stored as float.
    default:
      return SF_FORMAT_FLOAT;
  }
}

class SndfileReader : public AudioReader {
 public:
  explicit SndfileReader(const std::string& path)
      : sf_(Library("cannot read '" + path + "'")), path_(path) {
    // The library requires a zero format field when it opens a file for reading.
    SF_INFO sfinfo{};
    file_ = sf_.open(path.c_str(), SFM_READ, &sfinfo);
    if (file_ == nullptr) {
      // With no handle yet, a null one asks for the error of the failed open.
      const int error = sf_.error(nullptr);
      const std::string reason = sf_.strerror(nullptr);
      // These two codes mean that the content is not decodable here, which callers can tell by
      // type from a missing or unreadable file.
      if (error == SF_ERR_UNRECOGNISED_FORMAT || error == SF_ERR_UNSUPPORTED_ENCODING)
        throw UnreadableAudio("cannot read '" + path + "': not a format that xarphost reads (" +
                              ReadableFormatsText() + "; libsndfile says: " + reason + ")");
      throw std::runtime_error("cannot read '" + path + "': " + reason);
    }
    info_.sampleRate = sfinfo.samplerate;
    info_.channels = sfinfo.channels;
    info_.frames = sfinfo.frames;
    info_.format = FormatOf(sfinfo.format);
    const int major = sfinfo.format & SF_FORMAT_TYPEMASK;
    // WAVEX is the extensible form of WAV, so both count as Wav.
    info_.container = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX ? Container::Wav
                      : major == SF_FORMAT_FLAC                          ? Container::Flac
                                                                         : Container::Other;
  }
  ~SndfileReader() override { sf_.close(file_); }

  int64_t Read(double* samples, int64_t frames) override {
    // Counts are in frames, not samples: 1000 stereo frames fill 2000 doubles.
    const sf_count_t got = sf_.readfDouble(file_, samples, frames);
    // A short count alone may just be the end of the file, so the handle's error state decides.
    if (sf_.error(file_) != SF_ERR_NO_ERROR)
      throw std::runtime_error("cannot read '" + path_ + "': " + sf_.strerror(file_));
    return got;
  }

 private:
  const SndfileLibrary& sf_;
  std::string path_;
  SNDFILE* file_ = nullptr;
};

class SndfileWriter : public AudioWriter {
 public:
  SndfileWriter(const std::string& path, const AudioInfo& info, ExistingTarget existing)
      : sf_(Library("cannot write '" + path + "'")), target_(path) {
    // More than two channels take the extensible WAV header.
    const int major = info.container == Container::Flac ? SF_FORMAT_FLAC
                      : info.channels > 2               ? SF_FORMAT_WAVEX
                                                        : SF_FORMAT_WAV;
    // Checked before SubtypeOf, which would turn the other formats into float and lose the reason
    // for the refusal.
    if (major == SF_FORMAT_FLAC && info.format != SampleFormat::Pcm16 &&
        info.format != SampleFormat::Pcm24)
      throw std::runtime_error("cannot write '" + path +
                               "': FLAC holds pcm16 or pcm24 samples, not " +
                               SampleFormatName(info.format) + " (choose one with --format)");
    SF_INFO sfinfo{};
    sfinfo.samplerate = info.sampleRate;
    sfinfo.channels = info.channels;
    sfinfo.format = major | SubtypeOf(info.format);
    if (!sf_.formatCheck(&sfinfo))
      throw std::runtime_error("cannot write '" + path + "': " + std::to_string(info.channels) +
                               " channels of " + SampleFormatName(info.format) +
                               " samples do not fit this file type");
    // libsndfile goes back to complete what it wrote, which a FIFO or a device does not allow
    // (its FLAC comes out undecodable), and a regular file is never put in their place.
    if (ResolveOutputTarget(path).stream)
      throw std::runtime_error("cannot write '" + path +
                               "': it is a FIFO or a device, into which only a WAV stream can "
                               "be written (libsndfile completes its files by going back)");
    // Created after the checks above, so that a refused request makes no temporary file.
    temporary_ = std::make_unique<TemporaryOutput>(path, existing);
    file_ = sf_.open(temporary_->path().c_str(), SFM_WRITE, &sfinfo);
    if (file_ == nullptr)
      throw std::runtime_error("cannot create '" + target_ + "': " + sf_.strerror(nullptr));
    // Integer formats clip to full scale rather than wrap around.
    sf_.command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  }
  ~SndfileWriter() override {
    // Closes a file that was not committed. The handle goes before temporary_, since members are
    // destroyed after this body.
    if (file_ != nullptr) sf_.close(file_);
  }

  void Write(const double* samples, int64_t frames) override {
    // Anything short of the full count is a failure, as there is no partial success to resume
    // from.
    if (sf_.writefDouble(file_, samples, frames) != frames)
      throw std::runtime_error("cannot write '" + target_ + "': " + sf_.strerror(file_));
  }

  void Commit() override {
    // Closing writes out what the library still holds and completes the header, so its result
    // counts as much as that of a Write.
    const int closed = sf_.close(file_);
    // The handle is gone even when closing failed; clearing it first keeps the destructor from
    // closing it again when the next line throws.
    file_ = nullptr;
    // The message comes from the returned code, since no handle is left to ask.
    if (closed != 0)
      throw std::runtime_error("cannot write '" + target_ + "': " + sf_.errorNumber(closed));
    // Reached after a successful close, so an incomplete file does not replace the target.
    temporary_->Commit();
  }

 private:
  const SndfileLibrary& sf_;
  std::string target_;
  std::unique_ptr<TemporaryOutput> temporary_;
  SNDFILE* file_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioReader> OpenSndfileReader(const std::string& path) {
  return std::make_unique<SndfileReader>(path);
}

std::unique_ptr<AudioWriter> OpenSndfileWriter(const std::string& path, const AudioInfo& info,
                                               ExistingTarget existing) {
  return std::make_unique<SndfileWriter>(path, info, existing);
}

std::string SndfileFormatNames() {
  try {
    const SndfileLibrary& sf = Sndfile();
    int count = 0;
    // Queries about the library itself take a null handle.
    sf.command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    std::string names;
    for (int i = 0; i < count; ++i) {
      SF_FORMAT_INFO format{};
      // The field carries the index in; the call replaces it with the format's code and fills in
      // the name.
      format.format = i;
      if (sf.command(nullptr, SFC_GET_FORMAT_MAJOR, &format, sizeof format) != 0 ||
          format.name == nullptr)
        continue;
      // The separator goes before each name but the first, so skipped entries leave no stray
      // comma.
      names += (names.empty() ? "" : ", ") + std::string(format.name);
    }
    return names;
  } catch (const std::runtime_error&) {
    return "";
  }
}

#endif
