// xarphost process reads WAV input the same way wherever it comes from: a file, standard input,
// a pipe, and (on POSIX systems) a FIFO, /dev/stdin and a process substitution give the same
// frames or the same error for the same bytes. And the WAV files it writes keep the input's
// sample format and are read by another program (sox) without complaint.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/xarphost/test_paths.h"
#include "xarphost/audio/audio_file.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Append16(std::string& bytes, uint32_t value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>((value >> 8) & 0xFF);
}
void Append32(std::string& bytes, uint32_t value) {
  Append16(bytes, value & 0xFFFF);
  Append16(bytes, value >> 16);
}

std::string Chunk(const std::string& name, uint32_t declared, const std::string& body) {
  std::string bytes = name;
  Append32(bytes, declared);
  return bytes + body;
}

std::string FormatChunk() {
  std::string format;
  Append16(format, 1);  // PCM
  Append16(format, 2);
  Append32(format, 16000);
  Append32(format, 64000);
  Append16(format, 4);
  Append16(format, 16);
  return Chunk("fmt ", 16, format);
}

// frames of a quiet stereo noise, 16 bits.
std::string Samples(uint32_t frames) {
  std::string bytes;
  uint32_t state = 7;
  for (uint32_t i = 0; i < 2 * frames; ++i) {
    state = state * 1664525u + 1013904223u;
    Append16(bytes, (state >> 16) % 3000);
  }
  return bytes;
}

std::string Riff(const std::string& chunks) {
  std::string bytes = "RIFF";
  Append32(bytes, 0xFFFFFFFFu);
  return bytes + "WAVE" + chunks;
}

// With the RIFF size that a writer which knew it puts there (or riffSize).
std::string SizedRiff(const std::string& chunks, int64_t riffSize = -1) {
  std::string bytes = "RIFF";
  Append32(bytes, riffSize >= 0 ? static_cast<uint32_t>(riffSize)
                                : static_cast<uint32_t>(4 + chunks.size()));
  return bytes + "WAVE" + chunks;
}

// The extensible format chunk of 16-bit stereo with the sub-format GUID given as its 16 bytes in
// the file's order.
std::string ExtensibleFormatChunk(const std::string& guid) {
  std::string format;
  Append16(format, 0xFFFE);
  Append16(format, 2);
  Append32(format, 16000);
  Append32(format, 64000);
  Append16(format, 4);
  Append16(format, 16);
  Append16(format, 22);
  Append16(format, 16);
  Append32(format, 3);
  return Chunk("fmt ", 40, format + guid);
}

// GUIDs: the plain PCM one, and ambisonic B-format PCM.
const std::string kPcmGuid("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
const std::string kBFormatGuid("\x01\x00\x00\x00\x21\x07\xD3\x11\x86\x44\xC8\xC1\xCA\x00\x00\x00",
                               16);

std::string Repeated(const std::string& bytes, size_t times) {
  std::string all;
  all.reserve(bytes.size() * times);
  for (size_t i = 0; i < times; ++i) all += bytes;
  return all;
}

struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class WavStreamCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = ScratchDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  std::string Path(const std::string& name) const { return directory_ + "/" + name; }

  // Runs a shell command line in the scratch directory, xarphost's path in place of XARPHOST.
  Result Shell(std::string line) const {
    for (size_t at; (at = line.find("XARPHOST")) != std::string::npos;)
      line.replace(at, 8, Quoted(XarphostProgram()));
    const std::string out = Path("stdout.txt");
    const std::string err = Path("stderr.txt");
#if defined(_WIN32)
    const std::string command =
        "cd /d " + Quoted(directory_) + " && " + line + " >" + Quoted(out) + " 2>" + Quoted(err);
#else
    const std::string command =
        "cd " + Quoted(directory_) + " && (" + line + ") >" + Quoted(out) + " 2>" + Quoted(err);
#endif
    Result result;
    result.exitCode = RunShellCommand(command);
    result.out = Slurp(out);
    result.err = Slurp(err);
    return result;
  }

  std::string directory_;
};

// The frame count that --json reports, or -1.
int64_t Frames(const std::string& json) {
  const size_t at = json.find("\"frames\": ");
  return at == std::string::npos ? -1 : std::atoll(json.c_str() + at + 10);
}

TEST_F(WavStreamCliTest, TheSameBytesGiveTheSameResultFromFilesAndEveryKindOfStream) {
  struct Case {
    const char* name;
    std::string bytes;
    int64_t frames;       // -1: refused
    const char* message;  // when refused
  };
  const Case cases[] = {
      {"exact.wav", Riff(FormatChunk() + Chunk("data", 12000, Samples(3000))), 3000, ""},
      // The sizes that writers leave when they cannot seek back mean "to the end".
      {"open-zero.wav", Riff(FormatChunk() + Chunk("data", 0, Samples(3000))), 3000, ""},
      {"open-ffffffff.wav", Riff(FormatChunk() + Chunk("data", 0xFFFFFFFFu, Samples(3000))), 3000,
       ""},
      {"open-7ffff000.wav", Riff(FormatChunk() + Chunk("data", 0x7FFFF000u, Samples(3000))), 3000,
       ""},
      {"listed.wav",
       Riff(Chunk("LIST", 3, std::string("abc") + '\0') + FormatChunk() +
            Chunk("data", 8000, Samples(2000)) + Chunk("LIST", 4, "tail")),
       2000, ""},
      // A chunk of 4 GB: its size and pad byte must not wrap around to a skip of nothing.
      {"chunk-4gb.wav",
       Riff(Chunk("JUNK", 0xFFFFFFFFu, "") + FormatChunk() + Chunk("data", 8000, Samples(2000))),
       -1, "ends beyond the first 16 MiB"},
      {"no-names.wav", Riff(std::string(5000, '\0')), -1, "no chunk name at byte 12"},
      {"endless-chunks.wav", Riff(Repeated(Chunk("JUNK", 0, ""), 17 << 17)), -1,
       "ends beyond the first 16 MiB"},
      {"two-formats.wav", Riff(FormatChunk() + FormatChunk() + Chunk("data", 400, Samples(100))),
       -1, "two format chunks"},
      {"short-data.wav", Riff(FormatChunk() + Chunk("data", 20000, Samples(3000))), -1,
       "truncated"},
      {"partial-frame.wav", Riff(FormatChunk() + Chunk("data", 0, Samples(300) + "xy")), -1,
       "partial"},
      // A data size of 0 means "to the end" where the RIFF size is unknown too, or ends with the
      // data chunk's header (a writer that could not go back); where it says that chunks
      // follow, the data chunk is empty and they are no audio.
      {"zero-riff-zero-data.wav", SizedRiff(FormatChunk() + Chunk("data", 0, Samples(3000)), 0),
       3000, ""},
      {"riff-to-data-zero-data.wav",
       SizedRiff(FormatChunk() + Chunk("data", 0, Samples(3000)), 4 + 24 + 8), 3000, ""},
      {"empty-data-then-list.wav",
       SizedRiff(FormatChunk() + Chunk("data", 0, "") + Chunk("LIST", 220, Samples(55))), 0, ""},
      {"empty-data-then-id3.wav",
       SizedRiff(FormatChunk() + Chunk("data", 0, "") + Chunk("id3 ", 1008, Samples(252))), 0, ""},
      // A second data chunk would be lost: refused, also behind other chunks.
      {"two-data.wav",
       SizedRiff(FormatChunk() + Chunk("data", 8000, Samples(2000)) +
                 Chunk("data", 8000, Samples(2000))),
       -1, "two data chunks (the second at byte 8044)"},
      {"two-data-apart.wav",
       SizedRiff(FormatChunk() + Chunk("data", 8000, Samples(2000)) +
                 Chunk("LIST", 3, std::string("abc") + '\0') + Chunk("data", 8000, Samples(2000))),
       -1, "two data chunks (the second at byte 8056)"},
      {"empty-then-data.wav",
       SizedRiff(FormatChunk() + Chunk("data", 0, "") + Chunk("data", 8000, Samples(2000))), -1,
       "two data chunks"},
      // Bytes behind the data that are no chunk are no concern.
      {"tail-bytes.wav",
       SizedRiff(FormatChunk() + Chunk("data", 8000, Samples(2000))) + "TAG\x01\x02", 2000, ""},
      // The extensible format's sub-format is read from its whole GUID.
      {"extensible-pcm.wav",
       SizedRiff(ExtensibleFormatChunk(kPcmGuid) + Chunk("data", 8000, Samples(2000))), 2000, ""},
      {"b-format.wav",
       SizedRiff(ExtensibleFormatChunk(kBFormatGuid) + Chunk("data", 8000, Samples(2000))), -1,
       "ambisonic B-format audio (sub-format {00000001-0721-11D3-8644-C8C1CA000000}, PCM)"},
      {"odd-guid.wav",
       SizedRiff(ExtensibleFormatChunk(kPcmGuid.substr(0, 15) + "\x72") +
                 Chunk("data", 8000, Samples(2000))),
       -1, "sub-format {00000001-0000-0010-8000-00AA00389B72}, which xarphost does not read"},
      // A format that libsndfile cannot read either gets the same clear message from a file.
      {"mp3-tag.wav",
       SizedRiff(std::string("fmt ") + std::string("\x10\0\0\0\x55\0\x02\0", 8) +
                 FormatChunk().substr(12) + Chunk("data", 8000, Samples(2000))),
       -1, "unsupported sample format (format tag 85, 16 bits)"},
      {"extensible-adpcm.wav",
       SizedRiff(ExtensibleFormatChunk("\x02" + kPcmGuid.substr(1)) +
                 Chunk("data", 8000, Samples(2000))),
       -1, "unsupported sample format (format tag 2, 16 bits)"},
  };
  std::vector<std::string> ways = {"XARPHOST process NAME out.wav --json",
                                   "XARPHOST process - out.wav --json < NAME",
                                   "cat NAME | XARPHOST process - out.wav --json"};
#if defined(_WIN32)
  ways.pop_back();  // the command interpreter's "type" does not copy binary files as they are
#else
  ways.push_back(
      "rm -f fifo && mkfifo fifo && (cat NAME > fifo &) && "
      "XARPHOST process fifo out.wav --json");
  ways.push_back("XARPHOST process /dev/stdin out.wav --json < NAME");
  ways.push_back("bash -c 'XARPHOST process <(cat NAME) out.wav --json'");
#endif
  for (const Case& c : cases) {
    std::ofstream(Path(c.name), std::ios::binary) << c.bytes;
    for (std::string way : ways) {
      way.replace(way.find("NAME"), 4, c.name);
      SCOPED_TRACE(way);
      const Result result = Shell(way);
      if (c.frames >= 0) {
        ASSERT_EQ(0, result.exitCode) << result.err;
        EXPECT_EQ(c.frames, Frames(result.out));
      } else {
        EXPECT_EQ(2, result.exitCode);
        EXPECT_THAT(result.err, HasSubstr(c.message));
        EXPECT_FALSE(std::filesystem::exists(Path("out.wav")));
      }
      std::filesystem::remove(Path("out.wav"));
    }
    std::filesystem::remove(Path(c.name));
  }
}

#if !defined(_WIN32)
// sox must read every WAV that xarphost writes without a warning (a float or u-law file needs
// the extension size in its format chunk and a fact chunk), and 8-bit, u-law and A-law inputs
// are written back in their own format.
TEST_F(WavStreamCliTest, OutputsKeepTheInputsFormatAndSoxReadsThemWithoutWarnings) {
  if (RunShellCommand("command -v sox >/dev/null") != 0) GTEST_SKIP() << "sox is not installed";
  AudioInfo info;
  info.sampleRate = 16000;
  info.channels = 2;
  info.frames = 4000;
  std::vector<double> samples(8000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5 * std::sin(0.01 * (i / 2));
  std::unique_ptr<AudioWriter> writer = OpenWavWriter(Path("in.wav"), info);
  writer->Write(samples.data(), info.frames);
  writer->Commit();
  struct Case {
    const char* soxEncoding;  // how sox writes the input
    SampleFormat format;
  };
  const Case cases[] = {
      {"-e u-law", SampleFormat::MuLaw}, {"-e a-law", SampleFormat::ALaw},
      {"-b 8", SampleFormat::Pcm8},      {"-e floating-point -b 32", SampleFormat::Float32},
      {"-b 24", SampleFormat::Pcm24},    {"-c 4 -b 16", SampleFormat::Pcm16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soxEncoding);
    ASSERT_EQ(0, Shell(std::string("sox -D in.wav ") + c.soxEncoding + " coded.wav").exitCode);
    const Result file = Shell("XARPHOST process coded.wav out.wav && sox out.wav -n");
    ASSERT_EQ(0, file.exitCode) << file.err;
    EXPECT_THAT(file.err, Not(HasSubstr("sox")));
    std::unique_ptr<AudioReader> reader = OpenWavReader(Path("out.wav"));
    EXPECT_EQ(c.format, reader->info().format);
    EXPECT_EQ(4000, reader->info().frames);
    const Result stream = Shell("XARPHOST process coded.wav - | sox -t wav - -n");
    ASSERT_EQ(0, stream.exitCode) << stream.err;
    EXPECT_THAT(stream.err, Not(HasSubstr("sox")));
  }
  for (const char* format : {"float", "ulaw", "alaw", "pcm8", "pcm32"}) {
    SCOPED_TRACE(format);
    const Result result = Shell(std::string("XARPHOST process in.wav out.wav --format ") + format +
                                " && sox out.wav -n");
    ASSERT_EQ(0, result.exitCode) << result.err;
    EXPECT_THAT(result.err, Not(HasSubstr("sox")));
  }
}
#endif

}  // namespace
