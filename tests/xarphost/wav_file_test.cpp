// The built-in WAV reader and writer: round trips of every format, the streams' unknown length,
// and clear errors for files that are corrupt, truncated or unsupported.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "tests/xarphost/test_paths.h"
#include "xarphost/audio/audio_file.h"
#include "xarphost/audio/companding.h"

using ::testing::HasSubstr;

namespace {

// Interleaved sines whose frequency grows with the channel number, so swapped channels would show.
// The peak of 0.9 stays clear of clipping. At least one frame and one channel are needed, because
// the first sample is overwritten.
std::vector<double> TestSignal(int channels, int frames) {
  std::vector<double> samples(static_cast<size_t>(channels) * frames);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      samples[static_cast<size_t>(i) * channels + c] = 0.9 * std::sin(0.01 * (i + 1) * (c + 1));
  samples[0] = -1.0;  // the most negative value of every integer format
  return samples;
}

void WriteWav(const std::string& path, const AudioInfo& info, const std::vector<double>& samples) {
  std::unique_ptr<AudioWriter> writer = OpenWavWriter(path, info);
  writer->Write(samples.data(), info.frames);
  writer->Commit();
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Reads to the end of the data as well as opening the file, so that an error raised only while
// reading is caught too. Returns "" when all of it reads without a std::runtime_error.
std::string ReadError(const std::string& path) {
  try {
    std::unique_ptr<AudioReader> reader = OpenWavReader(path);
    // Read counts frames, not samples, so the buffer holds 1024 samples for each channel.
    std::vector<double> samples(1024 * reader->info().channels);
    while (reader->Read(samples.data(), 1024) > 0) {
    }
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

// A valid 16-bit stereo file of 100 frames, to damage.
std::vector<uint8_t> GoodFile(const std::string& directory) {
  // The tests that patch this file rely on its layout: the RIFF header in bytes 0 to 11, the
  // format chunk in 12 to 35, then the data chunk with 100 * 4 = 400 bytes of samples. Another
  // format or channel count could move these offsets.
  AudioInfo info;
  info.sampleRate = 8000;
  info.channels = 2;
  info.frames = 100;
  info.format = SampleFormat::Pcm16;
  const std::string path = directory + "/good.wav";
  WriteWav(path, info, TestSignal(2, 100));
  return FileBytes(path);
}

}  // namespace

TEST(WavFile, RoundTripsEveryFormatWithinItsResolution) {
  const std::string directory = ScratchDirectory("wav_round_trip");
  struct Case {
    SampleFormat format;
    int channels;
    // Largest accepted difference of a sample, with full scale at 1. For the logarithmic codes the
    // first sample is the hardest: -32768 comes back as -32124 in u-law, 644 off where 700 is
    // allowed, and as -32256 in A-law, 512 off where 600 is allowed.
    double tolerance;
  };
  // The logarithmic codes' largest step is 1024 in 32768, and their largest values 32124 (u-law)
  // and 32256 (A-law).
  const Case cases[] = {
      {SampleFormat::Pcm16, 1, 1.0 / 32768},        {SampleFormat::Pcm24, 2, 1.0 / 8388608},
      {SampleFormat::Pcm32, 3, 1.0 / 2147483648.0}, {SampleFormat::Float32, 6, 1e-7},
      {SampleFormat::Pcm8, 2, 1.0 / 128},           {SampleFormat::MuLaw, 1, 700.0 / 32768},
      {SampleFormat::ALaw, 3, 600.0 / 32768}};
  for (const Case& c : cases) {
    SCOPED_TRACE(SampleFormatName(c.format));
    AudioInfo info;
    info.sampleRate = 44100;
    info.channels = c.channels;
    // Among the cases below, mono u-law gives 1001 data bytes and three-channel A-law 3003, both
    // odd.
    info.frames = 1001;  // odd, so 24-bit mono data needs a pad byte
    info.format = c.format;
    const std::vector<double> samples = TestSignal(c.channels, 1001);
    const std::string path = directory + "/" + SampleFormatName(c.format) + ".wav";
    WriteWav(path, info, samples);

    std::unique_ptr<AudioReader> reader = OpenWavReader(path);
    EXPECT_EQ(44100, reader->info().sampleRate);
    EXPECT_EQ(c.channels, reader->info().channels);
    EXPECT_EQ(1001, reader->info().frames);
    EXPECT_EQ(c.format, reader->info().format);
    // Room for ten frames more than the file has: asking for 1011 must return the 1001 that exist,
    // and the next call 0, without an error at the end.
    std::vector<double> back(samples.size() + 10 * c.channels);
    EXPECT_EQ(1001, reader->Read(back.data(), 1011));
    EXPECT_EQ(0, reader->Read(back.data(), 10));
    // ASSERT stops at the first wrong sample; otherwise one fault could print thousands of
    // failures.
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_NEAR(samples[i], back[i], c.tolerance) << i;
    // The linear formats hold -1.0 exactly, so no tolerance is granted there. The logarithmic
    // codes end at -32124 and -32256 and cannot reach it.
    if (c.format != SampleFormat::MuLaw && c.format != SampleFormat::ALaw) {
      EXPECT_EQ(-1.0, back[0]);
    }
  }
}

TEST(Companding, EveryCodeComesBackAndTheEndsAreTheStandardValues) {
  for (int code = 0; code < 256; ++code) {
    const uint8_t byte = static_cast<uint8_t>(code);
    // u-law has two codes for zero, 0xFF and 0x7F. Both decode to 0, and the encoder answers with
    // 0xFF, so 0x7F is the one code that does not come back. A-law has no zero, its smallest
    // values being 8 and -8, so there the round trip has no exception.
    EXPECT_EQ(code == 0x7F ? 0xFF : code, LinearToMuLaw(MuLawToLinear(byte))) << code;
    EXPECT_EQ(code, LinearToALaw(ALawToLinear(byte))) << code;
  }
  EXPECT_EQ(0, MuLawToLinear(0xFF));
  EXPECT_EQ(32124, MuLawToLinear(0x80));
  EXPECT_EQ(-32124, MuLawToLinear(0x00));
  EXPECT_EQ(8, ALawToLinear(0xD5));
  EXPECT_EQ(32256, ALawToLinear(0xAA));
  EXPECT_EQ(-32256, ALawToLinear(0x2A));
  // Beyond the largest code, the encoders clip.
  EXPECT_EQ(0x80, LinearToMuLaw(32767));
  EXPECT_EQ(0x00, LinearToMuLaw(-32768));
  EXPECT_EQ(0xAA, LinearToALaw(32767));
  EXPECT_EQ(0x2A, LinearToALaw(-32768));
}

TEST(WavFile, IntegerFormatsClipInsteadOfWrappingAround) {
  const std::string path = ScratchDirectory("wav_clip") + "/clip.wav";
  AudioInfo info;
  info.sampleRate = 8000;
  info.channels = 1;
  info.frames = 3;
  info.format = SampleFormat::Pcm16;
  // One value above the range, one below it and one that is no number, which a plain conversion to
  // an integer would leave undefined.
  WriteWav(path, info, {1.5, -2.0, NAN});
  std::unique_ptr<AudioReader> reader = OpenWavReader(path);
  double back[3] = {};
  ASSERT_EQ(3, reader->Read(back, 3));
  // The range is not symmetric: the top is 32767, just short of 1.0, while the bottom is -32768
  // and reads back as exactly -1.0. For NAN only a finite result is required, not a particular
  // value.
  EXPECT_EQ(32767.0 / 32768, back[0]);
  EXPECT_EQ(-1.0, back[1]);
  EXPECT_TRUE(std::isfinite(back[2]));
}

TEST(WavFile, AWriterThatIsNotCommittedLeavesTheTargetAsItWas) {
  const std::string directory = ScratchDirectory("wav_uncommitted");
  const std::string path = directory + "/target.wav";
  // The temporary stream closes at the end of this statement, so the contents are on disk before
  // the writer starts.
  std::ofstream(path) << "old contents";
  {
    AudioInfo info;
    info.sampleRate = 8000;
    info.channels = 2;
    info.frames = 10;
    // The writer is destroyed at the end of this block without Commit(). The checks stand outside
    // the block because they need the destructor to have removed its temporary file.
    std::unique_ptr<AudioWriter> writer = OpenWavWriter(path, info);
    const std::vector<double> samples = TestSignal(2, 10);
    writer->Write(samples.data(), 10);
  }
  // One entry means that only the target is left in the directory.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(directory),
                             std::filesystem::directory_iterator()));
  const std::vector<uint8_t> bytes = FileBytes(path);
  EXPECT_EQ("old contents", std::string(bytes.begin(), bytes.end()));
}

TEST(WavFile, SkipsUnknownChunksAndReadsTheExtensibleFormat) {
  const std::string directory = ScratchDirectory("wav_chunks");
  std::vector<uint8_t> bytes = GoodFile(directory);
  // A LIST chunk of odd size (with its pad byte) before the format chunk.
  const uint8_t list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  // Offset 12 is just after "RIFF", the size and "WAVE". The chunk takes 8 + 3 + 1 = 12 bytes; a
  // reader that forgot the pad byte would look for the next chunk one byte too early and miss the
  // format.
  bytes.insert(bytes.begin() + 12, list, list + sizeof list);
  WriteBytes(directory + "/chunks.wav", bytes);
  EXPECT_EQ("", ReadError(directory + "/chunks.wav"));

  // Three channels are written in the extensible format and read back as PCM.
  AudioInfo info;
  info.sampleRate = 8000;
  info.channels = 3;
  info.frames = 5;
  info.format = SampleFormat::Pcm24;
  WriteWav(directory + "/three.wav", info, TestSignal(3, 5));
  // Byte 20 is the low byte of the format tag, which is 0xFFFE for the extensible format. The
  // reader must still report the sample format inside it, not the tag.
  EXPECT_EQ(0xFE, FileBytes(directory + "/three.wav")[20]);
  std::unique_ptr<AudioReader> reader = OpenWavReader(directory + "/three.wav");
  EXPECT_EQ(SampleFormat::Pcm24, reader->info().format);
  EXPECT_EQ(5, reader->info().frames);
}

TEST(WavFile, DamagedFilesGetAClearError) {
  const std::string directory = ScratchDirectory("wav_damaged");
  const std::vector<uint8_t> good = GoodFile(directory);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // Each case breaks one thing in an otherwise good file, or supplies none at all, so the message
  // can be tied to that one cause.
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "not a WAV file"});
  // Twelve characters, as long as a RIFF header, so it must be refused for its contents and not
  // for being short.
  cases.push_back(
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, "not a WAV file"});
  cases.push_back(
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12), "no format chunk"});
  // The data chunk still announces 400 bytes, but only 390 follow.
  cases.push_back(
      {"truncated data", std::vector<uint8_t>(good.begin(), good.end() - 10), "truncated"});
  // The format chunk's body starts at byte 20 and is 16 bytes long, so this keeps 10 of them.
  cases.push_back({"cut inside the format", std::vector<uint8_t>(good.begin(), good.begin() + 30),
                   "truncated"});
  std::vector<uint8_t> twelveBit = good;
  twelveBit[34] = 12;  // bits per sample
  cases.push_back({"12 bits", twelveBit, "unsupported sample format"});
  std::vector<uint8_t> compressed = good;
  compressed[20] = 2;  // ADPCM
  cases.push_back({"ADPCM", compressed, "unsupported sample format"});
  // Byte 22 is the low byte of the channel count; the high byte is already 0 for two channels, so
  // the count becomes 0.
  std::vector<uint8_t> noChannels = good;
  noChannels[22] = 0;
  cases.push_back({"no channels", noChannels, "no channels"});
  // Two channels of 16 bits make blocks of 4 bytes, so 3 contradicts the other fields.
  std::vector<uint8_t> badBlock = good;
  badBlock[32] = 3;  // block size
  cases.push_back({"block size", badBlock, "block size"});
  // 36 = 12 + 8 + 16: the file ends exactly after the complete format chunk.
  std::vector<uint8_t> noData = std::vector<uint8_t>(good.begin(), good.begin() + 36);
  cases.push_back({"no data chunk", noData, "no data chunk"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, and opening it for writing discards the bytes of the case before.
    const std::string path = directory + "/damaged.wav";
    WriteBytes(path, c.bytes);
    const std::string error = ReadError(path);
    EXPECT_THAT(error, HasSubstr(c.message));
    EXPECT_THAT(error, HasSubstr(path));
  }
  EXPECT_THAT(ReadError(directory + "/missing.wav"), HasSubstr("cannot open"));
}
