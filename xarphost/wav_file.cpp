// The built-in RIFF/WAVE back end: PCM 16, 24 and 32 bits and IEEE float 32 bits, in the plain
// and the extensible format chunk, from files and from the standard streams.

// Files up to the 4 GB of the format on 32-bit Linux builds too.
#define _FILE_OFFSET_BITS 64
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <vector>

#include "xarphost/audio_file.h"
#include "xarphost/sample_conversion.h"
#include "xarphost/temporary_output.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// A stream writer that does not know the length in advance puts this in the size fields.
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;

// For error messages of the reader, where "-" means standard input.
std::string Name(const std::string& path) {
  return path == "-" ? std::string("standard input") : "'" + path + "'";
}

// Windows opens the standard streams in text mode, which translates line-end bytes and would
// corrupt samples.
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
// Little-endian, built byte by byte, so the host's byte order and the alignment of p do not
// matter. The casts come before the shifts because a top byte of 0x80 or more would overflow a
// signed int.
uint32_t Word32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Writes the low 16 bits, low byte first; higher bits are dropped, which Put32 relies on.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
// The tag must have at least four characters; its terminator is not copied.
void PutTag(std::vector<uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}

// Decodes a WAV file from front to back without seeking, so pipes work too. Construction parses
// the header and leaves file_ at the first sample byte with info_ filled in; each Read continues
// from there.
class WavReader : public AudioReader {
 public:
  explicit WavReader(const std::string& path) : path_(path) {
    if (path == "-") {
      file_ = stdin;
      SetBinary(stdin);
    } else {
      file_ = std::fopen(path.c_str(), "rb");
      if (file_ == nullptr)
        throw std::runtime_error("cannot open " + Name(path) + ": " + std::strerror(errno));
      owned_ = true;
    }
    try {
      ReadHeader();
    } catch (...) {
      // The destructor does not run when a constructor throws, so the file has to be closed here.
      if (owned_) std::fclose(file_);
      throw;
    }
  }
  ~WavReader() override {
    if (owned_) std::fclose(file_);
  }

  int64_t Read(double* samples, int64_t frames) override {
    // Stopping at the end of the data chunk keeps chunks that follow it from being decoded as
    // samples. With an unknown length, the end of the stream is the end of the audio.
    if (!unknownLength_) frames = std::min<int64_t>(frames, remainingFrames_);
    if (frames <= 0) return 0;
    const size_t bytes = static_cast<size_t>(frames) * blockAlign_;
    if (buffer_.size() < bytes) buffer_.resize(bytes);
    const size_t got = std::fread(buffer_.data(), 1, bytes, file_);
    // Tested before the short count, so that a read error is not reported as a truncated file.
    if (std::ferror(file_))
      throw std::runtime_error("cannot read " + Name(path_) + ": " + std::strerror(errno));
    if (got < bytes && !unknownLength_)
      throw std::runtime_error(Name(path_) + " is truncated: its data chunk ends early");
    // Can fail only for an unknown length, since otherwise a full read is a multiple of the frame
    // size. With 4-byte frames, 4098 bytes leave a remainder of 2 and are refused.
    if (got % blockAlign_ != 0)
      throw std::runtime_error(Name(path_) + " is truncated: its last sample frame is partial");
    const int64_t frameCount = static_cast<int64_t>(got / blockAlign_);
    DecodeSamples(info_.format, buffer_.data(), static_cast<size_t>(frameCount) * info_.channels,
                  samples);
    remainingFrames_ -= frameCount;
    return frameCount;
  }

 private:
  void ReadExactly(uint8_t* data, size_t size, const char* what) {
    if (std::fread(data, 1, size, file_) != size)
      throw std::runtime_error(Name(path_) + " is truncated: it ends inside " + what);
    // Keeps headerBytes_ equal to the file position, from which BytesLeft works out what remains.
    headerBytes_ += size;
  }

  // Reads the bytes away instead of seeking, which a pipe cannot do, and has ReadExactly count
  // them.
  void Skip(uint32_t size, const char* what) {
    uint8_t scratch[4096];
    while (size > 0) {
      const uint32_t step = std::min<uint32_t>(size, sizeof scratch);
      ReadExactly(scratch, step, what);
      size -= step;
    }
  }

  // The bytes left in a regular file after the header read so far, or -1 for a stream. The
  // file's size is asked of the file system, since ftell is limited to 2 GB on 32-bit builds.
  int64_t BytesLeft() const {
    if (path_ == "-") return -1;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path_, error)) return -1;
    const uintmax_t size = std::filesystem::file_size(path_, error);
    if (error) return -1;
    return static_cast<int64_t>(size) - static_cast<int64_t>(headerBytes_);
  }

  // Walks the chunks up to the data chunk, skipping those it does not know. The format must come
  // first, because StartData divides by the frame size it sets.
  void ReadHeader() {
    uint8_t riff[12];
    headerBytes_ += sizeof riff;
    if (std::fread(riff, 1, sizeof riff, file_) != sizeof riff ||
        std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
      throw std::runtime_error(Name(path_) + " is not a WAV file (no RIFF/WAVE header)");
    bool haveFormat = false;
    for (;;) {
      uint8_t chunk[8];
      headerBytes_ += sizeof chunk;
      if (std::fread(chunk, 1, sizeof chunk, file_) != sizeof chunk)
        throw std::runtime_error(Name(path_) +
                                 (haveFormat ? " has no data chunk" : " has no format chunk"));
      const uint32_t size = Word32(chunk + 4);
      if (std::memcmp(chunk, "fmt ", 4) == 0) {
        // ParseFormat reads the first 16 bytes unconditionally; the upper bound limits what a
        // corrupt size can allocate.
        if (size < 16 || size > 1024)
          throw std::runtime_error(Name(path_) + " is corrupt: its format chunk has " +
                                   std::to_string(size) + " bytes");
        // RIFF chunks are padded to an even length that their size field leaves out: a 17-byte
        // chunk takes up 18 bytes.
        std::vector<uint8_t> format(size + (size & 1));
        ReadExactly(format.data(), format.size(), "its format chunk");
        ParseFormat(format);
        haveFormat = true;
      } else if (std::memcmp(chunk, "data", 4) == 0) {
        if (!haveFormat)
          throw std::runtime_error(Name(path_) + " is corrupt: its data comes before its format");
        StartData(size);
        return;
      } else {
        Skip(size + (size & 1), "a chunk");
      }
    }
  }

  // Fills info_ and blockAlign_ from the format chunk, of which the caller guarantees at least 16
  // bytes.
  void ParseFormat(const std::vector<uint8_t>& format) {
    uint16_t tag = Word16(&format[0]);
    const uint16_t channels = Word16(&format[2]);
    const uint32_t rate = Word32(&format[4]);
    blockAlign_ = Word16(&format[12]);
    const uint16_t bits = Word16(&format[14]);
    if (tag == kFormatExtensible) {
      // The extensible form has the 16 basic bytes, a 2-byte extension size and 22 bytes of
      // extension, which makes 40.
      if (format.size() < 40)
        throw std::runtime_error(Name(path_) + " is corrupt: its extensible format is short");
      tag = Word16(&format[24]);  // the first two bytes of the sub-format GUID
    }
    if (tag == kFormatPcm && bits == 16) {
      info_.format = SampleFormat::Pcm16;
    } else if (tag == kFormatPcm && bits == 24) {
      info_.format = SampleFormat::Pcm24;
    } else if (tag == kFormatPcm && bits == 32) {
      info_.format = SampleFormat::Pcm32;
    } else if (tag == kFormatFloat && bits == 32) {
      info_.format = SampleFormat::Float32;
    } else {
      // Thrown as a type of its own, unlike the errors for corrupt files.
      throw UnsupportedAudioFormat(Name(path_) + " has an unsupported sample format (format tag " +
                                   std::to_string(tag) + ", " + std::to_string(bits) +
                                   " bits); supported: PCM 16, 24 or 32 bits, float 32 bits");
    }
    if (channels == 0)
      throw std::runtime_error(Name(path_) + " is corrupt: it declares no channels");
    if (rate == 0 || rate > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
      throw std::runtime_error(Name(path_) + " is corrupt: sample rate " + std::to_string(rate));
    // Two channels of 24 bits must give 6. With the check for no channels above, this also ensures
    // that blockAlign_ is not zero when StartData and Read divide by it.
    if (blockAlign_ != channels * static_cast<uint32_t>(BytesPerSample(info_.format)))
      throw std::runtime_error(Name(path_) + " is corrupt: block size " +
                               std::to_string(blockAlign_) + " does not match " +
                               std::to_string(channels) + " channels of " + std::to_string(bits) +
                               " bits");
    info_.channels = channels;
    info_.sampleRate = static_cast<int32_t>(rate);
    info_.container = Container::Wav;
  }

  // Settles how many frames Read may give: a data chunk of 4000 bytes with 4-byte frames holds
  // 1000.
  void StartData(uint32_t size) {
    const int64_t left = BytesLeft();
    // A stream writer that does not know the length writes an unknown (or zero) size.
    if (left < 0 && (size == kUnknownSize || size == 0)) {
      unknownLength_ = true;
      info_.frames = -1;
      return;
    }
    // Found here for a regular file, before any audio is processed; a stream that ends early is
    // noticed in Read.
    if (left >= 0 && size > left)
      throw std::runtime_error(Name(path_) + " is truncated: its data chunk declares " +
                               std::to_string(size) + " bytes, the file holds " +
                               std::to_string(left));
    if (size % blockAlign_ != 0)
      throw std::runtime_error(Name(path_) + " is corrupt: its data chunk of " +
                               std::to_string(size) + " bytes is not a whole number of frames");
    remainingFrames_ = size / blockAlign_;
    info_.frames = remainingFrames_;
  }

  std::string path_;
  std::FILE* file_ = nullptr;
  // False for standard input, which stays open.
  bool owned_ = false;
  // Bytes in one frame, over all channels.
  uint32_t blockAlign_ = 0;
  uint64_t headerBytes_ = 0;  // read before the samples
  bool unknownLength_ = false;
  // Counts down as frames are read; it has no meaning when unknownLength_ is set.
  int64_t remainingFrames_ = 0;
  std::vector<uint8_t> buffer_;
};

// Writes a header with the length declared in advance, appends samples as they come, and in Commit
// corrects the header and moves the file to its target. Destroyed without Commit, it leaves the
// target as it was. Standard output has no temporary, so what was written there stays.
class WavWriter : public AudioWriter {
 public:
  WavWriter(const std::string& path, const AudioInfo& info) : info_(info) {
    if (info.format == SampleFormat::Other)
      throw std::runtime_error("WAV output needs pcm16, pcm24, pcm32 or float samples");
    // The channel count has a 16-bit field in the header.
    if (info.channels <= 0 || info.channels > 0xFFFF || info.sampleRate <= 0)
      throw std::runtime_error("cannot write a WAV file of " + std::to_string(info.channels) +
                               " channels at " + std::to_string(info.sampleRate) + " Hz");
    blockAlign_ = static_cast<uint32_t>(info.channels * BytesPerSample(info.format));
    if (path == "-") {
      file_ = stdout;
      SetBinary(stdout);
      target_ = "standard output";
    } else {
      temporary_ = std::make_unique<TemporaryOutput>(path);
      file_ = std::fopen(temporary_->path().c_str(), "wb");
      if (file_ == nullptr)
        throw std::runtime_error("cannot create '" + temporary_->target() +
                                 "': " + std::strerror(errno));
      target_ = "'" + path + "'";
    }
    const uint64_t declared =
        info.frames >= 0 ? static_cast<uint64_t>(info.frames) * blockAlign_ : kUnknownSize;
    // An unknown length, 0xFFFFFFFF, is above the limit of 0xFFFFFFAF and so stays unknown. A
    // declared length that is too large is marked unknown as well; Write throws once the audio
    // really passes the limit.
    WriteHeader(declared <= kMaxDataBytes ? static_cast<uint32_t>(declared) : kUnknownSize);
  }

  ~WavWriter() override {
    // Runs before temporary_ is destroyed, so the file is closed when its removal is tried;
    // Windows would refuse to remove an open one. After Commit file_ is null, and standard output
    // is left open.
    if (temporary_ != nullptr && file_ != nullptr) std::fclose(file_);
  }

  void Write(const double* samples, int64_t frames) override {
    const size_t count = static_cast<size_t>(frames) * info_.channels;
    const size_t bytes = count * BytesPerSample(info_.format);
    if (buffer_.size() < bytes) buffer_.resize(bytes);
    EncodeSamples(info_.format, samples, count, buffer_.data());
    // Counted before writing, so a block that would cross the limit is refused whole. The limit
    // also lets Commit narrow the total to 32 bits without loss.
    dataBytes_ += bytes;
    if (dataBytes_ > kMaxDataBytes)
      throw std::runtime_error(target_ + ": the audio exceeds the 4 GB limit of a WAV file");
    if (std::fwrite(buffer_.data(), 1, bytes, file_) != bytes)
      throw std::runtime_error("cannot write " + target_ + ": " + std::strerror(errno));
  }

  void Commit() override {
    // The sizes are known now; a stream that cannot seek keeps the ones of the header.
    if (std::fseek(file_, 0, SEEK_SET) == 0) {
      // Covers the first header exactly, since the header's length depends on info_ and not on the
      // data size.
      WriteHeader(static_cast<uint32_t>(dataBytes_));
      std::fseek(file_, 0, SEEK_END);
    }
    // The pad byte for an odd chunk: one mono frame of 24 bits has 3 bytes and gets a fourth. The
    // data size leaves it out, while the RIFF size includes it.
    if (dataBytes_ & 1) std::fputc(0, file_);
    // Buffered bytes may fail to reach the disk only now, so this must be checked before the
    // target is replaced.
    if (std::fflush(file_) != 0)
      throw std::runtime_error("cannot write " + target_ + ": " + std::strerror(errno));
    if (temporary_ != nullptr) {
      const int closed = std::fclose(file_);
      // The stream is gone even when fclose fails; clearing the pointer first keeps the destructor
      // from closing it again.
      file_ = nullptr;
      if (closed != 0)
        throw std::runtime_error("cannot write " + target_ + ": " + std::strerror(errno));
      // Comes after the close, because Windows does not rename a file that is open this way.
      temporary_->Commit();
    }
  }

 private:
  // The RIFF size adds at most 60 bytes of header and one pad byte to the data, so the margin of
  // 80 keeps that sum within 32 bits.
  static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 80;

  // Writes 44 bytes in the plain form and 68 in the extensible one, at the current position of the
  // file.
  void WriteHeader(uint32_t dataBytes) {
    // The extensible form, as the format's rules ask for more than two channels or more than
    // 16 bits; plain PCM or float otherwise.
    const bool extensible = info_.channels > 2 || BytesPerSample(info_.format) > 2;
    const bool isFloat = info_.format == SampleFormat::Float32;
    const uint16_t tag = extensible ? kFormatExtensible : isFloat ? kFormatFloat : kFormatPcm;
    const uint32_t formatSize = extensible ? 40 : 16;
    const uint32_t bits = 8 * static_cast<uint32_t>(BytesPerSample(info_.format));
    std::vector<uint8_t> header;
    PutTag(header, "RIFF");
    // Counts everything after this field: "WAVE", two chunk headers of 8 bytes, the format and the
    // padded data. For 1000 data bytes in the plain form that is 4 + 8 + 16 + 8 + 1000 = 1036.
    Put32(header, dataBytes == kUnknownSize ? kUnknownSize
                                            : 4 + 8 + formatSize + 8 + dataBytes + (dataBytes & 1));
    PutTag(header, "WAVE");
    PutTag(header, "fmt ");
    Put32(header, formatSize);
    Put16(header, tag);
    Put16(header, static_cast<uint32_t>(info_.channels));
    Put32(header, static_cast<uint32_t>(info_.sampleRate));
    // Bytes per second: 48000 Hz with 4-byte frames gives 192000.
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
      // These two bytes and the 14 of the tail make up the 16-byte GUID. ParseFormat reads the tag
      // back from here, at offset 24 of the chunk.
      Put16(header, isFloat ? kFormatFloat : kFormatPcm);
      header.insert(header.end(), kGuidTail, kGuidTail + sizeof kGuidTail);
    }
    PutTag(header, "data");
    Put32(header, dataBytes);
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size())
      throw std::runtime_error("cannot write " + target_ + ": " + std::strerror(errno));
  }

  AudioInfo info_;
  std::unique_ptr<TemporaryOutput> temporary_;
  std::FILE* file_ = nullptr;
  std::string target_;
  uint32_t blockAlign_ = 0;
  // Sample bytes accepted so far, without header or padding.
  uint64_t dataBytes_ = 0;
  std::vector<uint8_t> buffer_;
};

}  // namespace

// The header is parsed before this returns, so a file that is not a usable WAV throws here and not
// at the first Read.
std::unique_ptr<AudioReader> OpenWavReader(const std::string& path) {
  return std::make_unique<WavReader>(path);
}

// The caller must call Commit after the last Write; without it a named target is not replaced.
std::unique_ptr<AudioWriter> OpenWavWriter(const std::string& path, const AudioInfo& info) {
  return std::make_unique<WavWriter>(path, info);
}
