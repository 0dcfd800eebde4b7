// The built-in RIFF/WAVE back end: PCM 8, 16, 24 and 32 bits, IEEE float 32 bits, u-law and
// A-law, in the plain and the extensible format chunk, from files and from streams alike.

// Files up to the 4 GB of the format on 32-bit Linux builds too.
#define _FILE_OFFSET_BITS 64
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "xarphost/audio/audio_file.h"
#include "xarphost/audio/sample_conversion.h"
#include "xarphost/file_safety/native_file.h"
#include "xarphost/file_safety/output_target.h"
#include "xarphost/file_safety/temporary_output.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatALaw = 6;
constexpr uint16_t kFormatMuLaw = 7;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// A stream writer that does not know the length in advance puts this in the size fields.
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
// All chunks before the data chunk together, at most.
constexpr uint64_t kMaxHeaderBytes = 16u << 20;

// The sizes of writers that cannot know the length: this writer and most others write
// 0xFFFFFFFF, some 0x7FFFFFFF or 0x7FFFF000, and some leave the 0 of a placeholder (in the data
// chunk's size and the RIFF size alike).
bool IsUnknownSize(uint32_t size) {
  return size == kUnknownSize || size == 0x7FFFFFFFu || size == 0x7FFFF000u || size == 0;
}

std::string Name(const std::string& path) {
  return path == "-" ? std::string("standard input") : "'" + path + "'";
}

void SetBinary(std::FILE* file) {
#if defined(_WIN32)
  _setmode(_fileno(file), _O_BINARY);
#else
  (void)file;
#endif
}

uint16_t Word16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Word32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}

// A file's stream buffer: reads and writes of up to a quarter megabyte instead of the C
// library's page-sized ones (a second of 48 kHz audio in 16-bit stereo takes 47 of those each
// way), for the files xarphost opens itself, and no larger than the file (a short file keeps
// the library's own). Kept beside the file, which it must outlive.
constexpr uint64_t kStreamBufferBytes = uint64_t{256} << 10;
std::unique_ptr<char[]> LargeStreamBuffer(std::FILE* file, uint64_t fileBytes) {
  const size_t size = static_cast<size_t>(std::min(fileBytes, kStreamBufferBytes));
  if (size <= BUFSIZ) return nullptr;
  std::unique_ptr<char[]> buffer(new char[size]);
  if (std::setvbuf(file, buffer.get(), _IOFBF, size) != 0) buffer.reset();
  return buffer;
}

// The format tag of the plain format chunk, and of the sub-format of the extensible one.
uint16_t FormatTag(SampleFormat format) {
  switch (format) {
    case SampleFormat::Float32:
      return kFormatFloat;
    case SampleFormat::MuLaw:
      return kFormatMuLaw;
    case SampleFormat::ALaw:
      return kFormatALaw;
    default:
      return kFormatPcm;
  }
}

// The sample format of a format tag and sample width; Other for one this back end does not read.
SampleFormat FormatOf(uint16_t tag, uint16_t bits) {
  for (SampleFormat format :
       {SampleFormat::Pcm8, SampleFormat::Pcm16, SampleFormat::Pcm24, SampleFormat::Pcm32,
        SampleFormat::Float32, SampleFormat::MuLaw, SampleFormat::ALaw})
    if (tag == FormatTag(format) && bits == 8 * BytesPerSample(format)) return format;
  return SampleFormat::Other;
}

class WavReader : public AudioReader {
 public:
  explicit WavReader(const std::string& path) : path_(path) {
    if (path == "-") {
      file_ = stdin;
      SetBinary(stdin);
    } else {
      file_ = OpenFile(path, "rb");
      if (file_ == nullptr)
        throw std::runtime_error("cannot open " + Name(path) + ": " + std::strerror(errno));
      owned_ = true;
      std::error_code error;
      seekable_ = std::filesystem::is_regular_file(FilePath(path), error);
      const uintmax_t size = std::filesystem::file_size(FilePath(path), error);
      streamBuffer_ = LargeStreamBuffer(file_, error ? kStreamBufferBytes : size);
    }
    try {
      ReadHeader();
    } catch (...) {
      if (owned_) std::fclose(file_);
      throw;
    }
  }
  ~WavReader() override {
    if (owned_) std::fclose(file_);
  }

  int64_t Read(double* samples, int64_t frames) override {
    if (!unknownLength_) frames = std::min<int64_t>(frames, remainingFrames_);
    if (frames <= 0) {
      if (!unknownLength_ && remainingFrames_ == 0) CheckChunksAfterData();
      return 0;
    }
    const size_t bytes = static_cast<size_t>(frames) * blockAlign_;
    if (buffer_.size() < bytes) buffer_.resize(bytes);
    const size_t got = std::fread(buffer_.data(), 1, bytes, file_);
    if (std::ferror(file_))
      throw std::runtime_error("cannot read " + Name(path_) + ": " + std::strerror(errno));
    if (got < bytes && !unknownLength_)
      throw std::runtime_error(Name(path_) + " is truncated: its data chunk ends early");
    if (got % blockAlign_ != 0)
      throw std::runtime_error(Name(path_) + " is truncated: its last sample frame is partial");
    const int64_t frameCount = static_cast<int64_t>(got / blockAlign_);
    DecodeSamples(info_.format, buffer_.data(), static_cast<size_t>(frameCount) * info_.channels,
                  samples);
    remainingFrames_ -= frameCount;
    if (!unknownLength_ && remainingFrames_ == 0) CheckChunksAfterData();
    return frameCount;
  }

 private:
  void ReadExactly(uint8_t* data, size_t size, const char* what) {
    if (std::fread(data, 1, size, file_) != size) {
      if (std::ferror(file_))
        throw std::runtime_error("cannot read " + Name(path_) + ": " + std::strerror(errno));
      throw std::runtime_error(Name(path_) + " is truncated: it ends inside " + what);
    }
    headerBytes_ += size;
  }

  void Skip(uint64_t size, const char* what) {
    uint8_t scratch[4096];
    while (size > 0) {
      const size_t step = static_cast<size_t>(std::min<uint64_t>(size, sizeof scratch));
      ReadExactly(scratch, step, what);
      size -= step;
    }
  }

  // The bytes left in a regular file after the header read so far, or -1 for a stream. The
  // file's size is asked of the file system, since ftell is limited to 2 GB on 32-bit builds.
  // Only an early form of the checks that a stream meets as it ends: both give the same result.
  int64_t BytesLeft() const {
    if (!seekable_) return -1;
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(FilePath(path_), error);
    if (error) return -1;
    return static_cast<int64_t>(size) - static_cast<int64_t>(headerBytes_);
  }

  // The chunks up to the data chunk, read the same way from files and streams: every chunk in
  // full (its size as declared, plus the pad byte of an odd size), one format chunk before the
  // data, and all of it within kMaxHeaderBytes, so that an endless stream of chunks is refused
  // instead of read forever.
  void ReadHeader() {
    uint8_t riff[12];
    headerBytes_ += sizeof riff;
    if (std::fread(riff, 1, sizeof riff, file_) != sizeof riff ||
        std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
      throw std::runtime_error(Name(path_) + " is not a WAV file (no RIFF/WAVE header)");
    riffSize_ = Word32(riff + 4);
    bool haveFormat = false;
    for (;;) {
      uint8_t chunk[8];
      const uint64_t at = headerBytes_;
      if (std::fread(chunk, 1, sizeof chunk, file_) != sizeof chunk)
        throw std::runtime_error(Name(path_) +
                                 (haveFormat ? " has no data chunk" : " has no format chunk"));
      headerBytes_ += sizeof chunk;
      if (!IsChunkName(chunk))
        throw std::runtime_error(Name(path_) + " is corrupt: no chunk name at byte " +
                                 std::to_string(at));
      const uint32_t size = Word32(chunk + 4);
      const uint64_t padded = static_cast<uint64_t>(size) + (size & 1);
      if (std::memcmp(chunk, "data", 4) == 0) {
        if (!haveFormat)
          throw std::runtime_error(Name(path_) + " is corrupt: its data comes before its format");
        StartData(size);
        return;
      }
      if (std::memcmp(chunk, "fmt ", 4) == 0) {
        if (haveFormat)
          throw std::runtime_error(Name(path_) + " is corrupt: it has two format chunks");
        if (size < 16 || size > 1024)
          throw std::runtime_error(Name(path_) + " is corrupt: its format chunk has " +
                                   std::to_string(size) + " bytes");
        std::vector<uint8_t> format(static_cast<size_t>(padded));
        ReadExactly(format.data(), format.size(), "its format chunk");
        ParseFormat(format);
        haveFormat = true;
      } else {
        if (headerBytes_ + padded > kMaxHeaderBytes)
          throw std::runtime_error(Name(path_) + " is not a WAV file xarphost reads: its chunk '" +
                                   std::string(chunk, chunk + 4) + "' of " + std::to_string(size) +
                                   " bytes ends beyond the first " +
                                   std::to_string(kMaxHeaderBytes >> 20) +
                                   " MiB, where the data must start");
        Skip(padded, "a chunk");
      }
    }
  }

  // A chunk's name is four printable ASCII characters; anything else is not a chunk.
  static bool IsChunkName(const uint8_t* name) {
    for (int i = 0; i < 4; ++i)
      if (name[i] < 0x20 || name[i] > 0x7E) return false;
    return true;
  }

  // The format tag that the extensible format's sub-format GUID stands for: the GUIDs of the
  // plain formats are the tag followed by a fixed tail. Any other is refused by name: the
  // ambisonic B-format ones in every build (their samples are PCM or float, but their channels
  // are the components of a sound field, which gains of their own per channel would distort),
  // the others so that libsndfile may try.
  uint16_t SubFormatTag(const uint8_t* guid) const {
    static const uint8_t kWaveTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    static const uint8_t kAmbisonicTail[14] = {0x00, 0x00, 0x21, 0x07, 0xD3, 0x11, 0x86,
                                               0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};
    if (std::memcmp(guid + 2, kWaveTail, sizeof kWaveTail) == 0) return Word16(guid);
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  Word32(guid), Word16(guid + 4), Word16(guid + 6), guid[8], guid[9], guid[10],
                  guid[11], guid[12], guid[13], guid[14], guid[15]);
    const std::string reads =
        ", which xarphost does not read; it reads the PCM, IEEE float, u-law and A-law "
        "sub-formats";
    const uint16_t head = Word16(guid);
    if (std::memcmp(guid + 2, kAmbisonicTail, sizeof kAmbisonicTail) == 0 &&
        (head == kFormatPcm || head == kFormatFloat))
      throw std::runtime_error(Name(path_) + " holds ambisonic B-format audio (sub-format " + text +
                               ", " + (head == kFormatPcm ? "PCM" : "float") + ")" + reads);
    throw UnsupportedAudioFormat(Name(path_) + " has the extensible sub-format " + text + reads);
  }

  void ParseFormat(const std::vector<uint8_t>& format) {
    uint16_t tag = Word16(&format[0]);
    const uint16_t channels = Word16(&format[2]);
    const uint32_t rate = Word32(&format[4]);
    blockAlign_ = Word16(&format[12]);
    const uint16_t bits = Word16(&format[14]);
    if (tag == kFormatExtensible) {
      if (format.size() < 40)
        throw std::runtime_error(Name(path_) + " is corrupt: its extensible format is short");
      tag = SubFormatTag(&format[24]);
    }
    info_.format = FormatOf(tag, bits);
    if (info_.format == SampleFormat::Other)
      throw UnsupportedAudioFormat(Name(path_) + " has an unsupported sample format (format tag " +
                                   std::to_string(tag) + ", " + std::to_string(bits) +
                                   " bits); supported: PCM 8, 16, 24 or 32 bits, float 32 bits, " +
                                   "u-law and A-law");
    if (channels == 0)
      throw std::runtime_error(Name(path_) + " is corrupt: it declares no channels");
    if (rate == 0 || rate > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
      throw std::runtime_error(Name(path_) + " is corrupt: sample rate " + std::to_string(rate));
    if (blockAlign_ != channels * static_cast<uint32_t>(BytesPerSample(info_.format)))
      throw std::runtime_error(Name(path_) + " is corrupt: block size " +
                               std::to_string(blockAlign_) + " does not match " +
                               std::to_string(channels) + " channels of " + std::to_string(bits) +
                               " bits");
    info_.channels = channels;
    info_.sampleRate = static_cast<int32_t>(rate);
    info_.container = Container::Wav;
  }

  // A data chunk of a known size holds exactly that many bytes: one that ends early is
  // truncated. The sizes that writers put when they cannot know the length (a stream) mean
  // "to the end", from a file as from a stream; 0 means so only where the RIFF size does not say
  // that more chunks follow (a writer that could not go back leaves both sizes unknown, or a
  // RIFF size that ends with the data chunk's header), and otherwise an empty data chunk.
  void StartData(uint32_t size) {
    const uint64_t riffEnd = static_cast<uint64_t>(riffSize_) + 8;
    const bool chunksFollow = !IsUnknownSize(riffSize_) && riffEnd > headerBytes_;
    if (IsUnknownSize(size) && !(size == 0 && chunksFollow)) {
      unknownLength_ = true;
      info_.frames = -1;
      return;
    }
    const int64_t left = BytesLeft();
    if (left >= 0 && size > left)
      throw std::runtime_error(Name(path_) + " is truncated: its data chunk declares " +
                               std::to_string(size) + " bytes, the file holds " +
                               std::to_string(left));
    if (size % blockAlign_ != 0)
      throw std::runtime_error(Name(path_) + " is corrupt: its data chunk of " +
                               std::to_string(size) + " bytes is not a whole number of frames");
    remainingFrames_ = size / blockAlign_;
    info_.frames = remainingFrames_;
    dataSize_ = size;
    dataEnd_ = headerBytes_ + size + (size & 1);
    // A file is looked at behind its data now; a stream once its data has been read.
    if (seekable_) {
      const int64_t start = FileTell(file_);
      const bool moved = start >= 0 && FileSeek(file_, static_cast<int64_t>(dataEnd_), SEEK_SET);
      if (moved) CheckChunksAfterData();
      if (!moved || !FileSeek(file_, start, SEEK_SET))
        throw std::runtime_error("cannot read " + Name(path_) + ": " + std::strerror(errno));
    }
  }

  // The chunks after a data chunk of known size, up to kMaxHeaderBytes past its end, read the
  // same way from files and streams: another data chunk is refused (its audio would be lost
  // without a word); anything that is not a whole chunk ends the look, as files often carry
  // other bytes at their end. Once only.
  void CheckChunksAfterData() {
    if (afterDataChecked_) return;
    afterDataChecked_ = true;
    uint64_t at = dataEnd_;
    // A stream stands at the data's last byte, before its pad byte.
    if (!seekable_ && !SkipTrailing(dataSize_ & 1)) return;
    for (;;) {
      uint8_t chunk[8];
      if (std::fread(chunk, 1, sizeof chunk, file_) != sizeof chunk || !IsChunkName(chunk)) return;
      if (std::memcmp(chunk, "data", 4) == 0)
        throw std::runtime_error(Name(path_) + " has two data chunks (the second at byte " +
                                 std::to_string(at) +
                                 "); xarphost reads WAV files with one, and would lose the "
                                 "second's audio");
      const uint32_t size = Word32(chunk + 4);
      at += sizeof chunk + static_cast<uint64_t>(size) + (size & 1);
      if (at - dataEnd_ > kMaxHeaderBytes || !SkipTrailing(size + (size & 1))) return;
    }
  }

  // Moves size bytes on behind the data: a seek in a file, a read in a stream. False where the
  // bytes end first.
  bool SkipTrailing(uint64_t size) {
    if (seekable_) return FileSeek(file_, static_cast<int64_t>(size), SEEK_CUR);
    uint8_t scratch[4096];
    while (size > 0) {
      const size_t step = static_cast<size_t>(std::min<uint64_t>(size, sizeof scratch));
      if (std::fread(scratch, 1, step, file_) != step) return false;
      size -= step;
    }
    return true;
  }

  std::string path_;
  std::unique_ptr<char[]> streamBuffer_;  // declared first: the file is closed before it goes
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  bool seekable_ = false;  // a regular file, not a stream
  uint32_t blockAlign_ = 0;
  uint32_t riffSize_ = 0;
  uint64_t headerBytes_ = 0;  // read before the samples
  bool unknownLength_ = false;
  int64_t remainingFrames_ = 0;
  uint32_t dataSize_ = 0;  // of a data chunk of known size
  uint64_t dataEnd_ = 0;   // where the chunk after it starts
  bool afterDataChecked_ = false;
  std::vector<uint8_t> buffer_;
};

// Writes the header with the sizes it knows when it opens (the frames the reader announces, or
// the unknown sizes of a stream), then the samples. Commit corrects the sizes where they differ,
// by writing the header again where it started: in a temporary file, and in standard output, a
// FIFO or a device only where they are a file whose bytes can be written over (never before the
// output's start; where they cannot, a stream keeps the unknown sizes, which mean "to the end").
class WavWriter : public AudioWriter {
 public:
  WavWriter(const std::string& path, const AudioInfo& info, ExistingTarget existing) : info_(info) {
    if (info.format == SampleFormat::Other)
      throw std::runtime_error(
          "WAV output needs a sample format: pcm8, pcm16, pcm24, pcm32, "
          "float, ulaw or alaw");
    if (info.channels <= 0 || info.channels > 0xFFFF || info.sampleRate <= 0)
      throw std::runtime_error("cannot write a WAV file of " + std::to_string(info.channels) +
                               " channels at " + std::to_string(info.sampleRate) + " Hz");
    blockAlign_ = static_cast<uint32_t>(info.channels * BytesPerSample(info.format));
    if (path == "-") {
      file_ = stdout;
      SetBinary(stdout);
      target_ = "standard output";
    } else if (ResolveOutputTarget(path).stream) {
      file_ = OpenFile(path, "wb");
      if (file_ == nullptr)
        throw std::runtime_error("cannot write '" + path + "': " + std::strerror(errno));
      owned_ = true;
      target_ = "'" + path + "'";
    } else {
      temporary_ = std::make_unique<TemporaryOutput>(path, existing);
      file_ = OpenFile(temporary_->path(), "wb");
      if (file_ == nullptr)
        throw std::runtime_error("cannot create '" + temporary_->target() +
                                 "': " + std::strerror(errno));
      owned_ = true;
      // The samples and a header of at most 80 bytes where the length is known.
      streamBuffer_ = LargeStreamBuffer(
          file_, info.frames >= 0 ? static_cast<uint64_t>(info.frames) * blockAlign_ + 80
                                  : kStreamBufferBytes);
      target_ = "'" + path + "'";
    }
    start_ = CanRewrite(file_) ? FileTell(file_) : -1;
    const uint64_t declared =
        info.frames >= 0 ? static_cast<uint64_t>(info.frames) * blockAlign_ : kUnknownSize;
    declaredBytes_ = declared <= kMaxDataBytes ? declared : kUnknownSize;
    if (declaredBytes_ != kUnknownSize)
      WriteHeader(static_cast<uint32_t>(declaredBytes_), static_cast<uint32_t>(info.frames));
    else
      WriteHeader(kUnknownSize, kUnknownSize);
  }

  ~WavWriter() override {
    if (owned_ && file_ != nullptr) std::fclose(file_);
  }

  void Write(const double* samples, int64_t frames) override {
    const size_t count = static_cast<size_t>(frames) * info_.channels;
    const size_t bytes = count * BytesPerSample(info_.format);
    if (buffer_.size() < bytes) buffer_.resize(bytes);
    EncodeSamples(info_.format, samples, count, buffer_.data());
    dataBytes_ += bytes;
    if (dataBytes_ > kMaxDataBytes)
      throw std::runtime_error(target_ + ": the audio exceeds the 4 GB limit of a WAV file");
    if (std::fwrite(buffer_.data(), 1, bytes, file_) != bytes)
      throw std::runtime_error("cannot write " + target_ + ": " + std::strerror(errno));
  }

  void Commit() override {
    if (dataBytes_ != declaredBytes_) {
      if (start_ >= 0 && FileSeek(file_, start_, SEEK_SET)) {
        WriteHeader(static_cast<uint32_t>(dataBytes_),
                    static_cast<uint32_t>(dataBytes_ / blockAlign_));
        if (!FileSeek(file_, 0, SEEK_END))
          throw std::runtime_error("cannot write " + target_ + ": " + std::strerror(errno));
      } else if (declaredBytes_ != kUnknownSize) {
        throw std::runtime_error("cannot complete " + target_ + ": its header announced " +
                                 std::to_string(declaredBytes_ / blockAlign_) + " frames, " +
                                 std::to_string(dataBytes_ / blockAlign_) +
                                 " were written, and the header cannot be written again there");
      }
    }
    if (dataBytes_ & 1) std::fputc(0, file_);
    if (std::fflush(file_) != 0)
      throw std::runtime_error("cannot write " + target_ + ": " + std::strerror(errno));
    if (owned_) {
      const int closed = std::fclose(file_);
      file_ = nullptr;
      if (closed != 0)
        throw std::runtime_error("cannot write " + target_ + ": " + std::strerror(errno));
    }
    if (temporary_ != nullptr) temporary_->Commit();
  }

 private:
  static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 80;

  // The format chunk as the format's rules ask: the extensible form for PCM of more than two
  // channels or more than 16 bits, the plain form otherwise; every format but PCM carries the
  // size of its (empty) extension and is followed by a fact chunk with the frame count.
  void WriteHeader(uint32_t dataBytes, uint32_t frames) {
    const uint16_t tag = FormatTag(info_.format);
    const bool extensible =
        tag == kFormatPcm && (info_.channels > 2 || BytesPerSample(info_.format) > 2);
    const bool hasFact = tag != kFormatPcm;
    const uint32_t formatSize = extensible ? 40 : hasFact ? 18 : 16;
    const uint32_t bits = 8 * static_cast<uint32_t>(BytesPerSample(info_.format));
    const uint32_t factSize = hasFact ? 12 : 0;
    std::vector<uint8_t> header;
    PutTag(header, "RIFF");
    Put32(header, dataBytes == kUnknownSize
                      ? kUnknownSize
                      : 4 + 8 + formatSize + factSize + 8 + dataBytes + (dataBytes & 1));
    PutTag(header, "WAVE");
    PutTag(header, "fmt ");
    Put32(header, formatSize);
    Put16(header, extensible ? kFormatExtensible : tag);
    Put16(header, static_cast<uint32_t>(info_.channels));
    Put32(header, static_cast<uint32_t>(info_.sampleRate));
    Put32(header, static_cast<uint32_t>(info_.sampleRate) * blockAlign_);
    Put16(header, blockAlign_);
    Put16(header, bits);
    if (extensible) {
      Put16(header, 22);    // extension size
      Put16(header, bits);  // valid bits
      Put32(header, 0);     // no speaker positions
      // Sub-format GUID: the format tag followed by the fixed tail of the WAVE GUIDs.
      static const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
      Put16(header, tag);
      header.insert(header.end(), kGuidTail, kGuidTail + sizeof kGuidTail);
    } else if (hasFact) {
      Put16(header, 0);  // extension size
    }
    if (hasFact) {
      PutTag(header, "fact");
      Put32(header, 4);
      Put32(header, frames);
    }
    PutTag(header, "data");
    Put32(header, dataBytes);
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size())
      throw std::runtime_error("cannot write " + target_ + ": " + std::strerror(errno));
  }

  AudioInfo info_;
  std::unique_ptr<TemporaryOutput> temporary_;
  std::unique_ptr<char[]> streamBuffer_;  // declared first: the file is closed before it goes
  std::FILE* file_ = nullptr;
  bool owned_ = false;  // a file this writer opened (not standard output)
  std::string target_;
  int64_t start_ = -1;  // where the header starts, where it can be written again; else -1
  uint32_t blockAlign_ = 0;
  uint64_t declaredBytes_ = 0;  // the data size in the header written first (kUnknownSize)
  uint64_t dataBytes_ = 0;
  std::vector<uint8_t> buffer_;
};

}  // namespace

std::unique_ptr<AudioReader> OpenWavReader(const std::string& path) {
  return std::make_unique<WavReader>(path);
}

std::unique_ptr<AudioWriter> OpenWavWriter(const std::string& path, const AudioInfo& info,
                                           ExistingTarget existing) {
  return std::make_unique<WavWriter>(path, info, existing);
}
