// xarphost process with files that are damaged, empty or of a kind it cannot read, and with
// outputs it cannot write or that fill the disk: each run must fail with a message that names
// the file, a non-zero exit code, and no output or temporary file left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/xarphost/test_paths.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

using ::testing::HasSubstr;

namespace {

struct Result {
  int exitCode = -1;
  std::string err;
};

void Append16(std::string& bytes, uint32_t value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>((value >> 8) & 0xFF);
}
void Append32(std::string& bytes, uint32_t value) {
  Append16(bytes, value & 0xFFFF);
  Append16(bytes, value >> 16);
}

// The fields of a 16-bit PCM WAV header, each open to damage.
struct WavHeader {
  uint32_t fmtSize = 16;
  uint32_t formatTag = 1;
  uint32_t channels = 2;
  uint32_t rate = 48000;
  uint32_t bits = 16;
  uint32_t frames = 4800;
  int64_t dataSize = -1;  // -1: what the frames take
};

// A WAV file of a quiet noise, its header as given.
std::string Wav(const WavHeader& h) {
  const uint32_t data = h.frames * 2 * 2;
  std::string bytes = "RIFF";
  Append32(bytes, 36 + data);
  bytes += "WAVEfmt ";
  Append32(bytes, h.fmtSize);
  Append16(bytes, h.formatTag);
  Append16(bytes, h.channels);
  Append32(bytes, h.rate);
  Append32(bytes, h.rate * 4);
  Append16(bytes, 4);
  Append16(bytes, h.bits);
  bytes += "data";
  Append32(bytes, h.dataSize < 0 ? data : static_cast<uint32_t>(h.dataSize));
  uint32_t state = 1;
  for (uint32_t i = 0; i < data / 2; ++i) {
    state = state * 1664525u + 1013904223u;
    Append16(bytes, (state >> 16) % 2000);
  }
  return bytes;
}

class RobustnessCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = ScratchDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  std::string Path(const std::string& name) const { return directory_ + "/" + name; }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

  // Runs xarphost in the scratch directory; prefix runs in the same shell first (a ulimit).
  Result Run(const std::string& arguments, const std::string& prefix = "") const {
    const std::string err = Path("stderr.txt");
#if defined(_WIN32)
    (void)prefix;  // no shell limits under Windows
    const std::string command = "cd /d " + Quoted(directory_) + " && " + Quoted(XarphostProgram()) +
                                " " + arguments + " >NUL 2>" + Quoted(err);
#else
    const std::string command = "cd " + Quoted(directory_) + " && (" + prefix +
                                Quoted(XarphostProgram()) + " " + arguments + ") >/dev/null 2>" +
                                Quoted(err);
#endif
    Result result;
    const int status = std::system(command.c_str());
#if defined(_WIN32)
    result.exitCode = status;
#else
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    std::ifstream in(err, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    result.err = text.str();
    return result;
  }

  // The files of directory other than the inputs and the captured messages.
  std::vector<std::string> Leftovers(const std::string& directory,
                                     const std::vector<std::string>& inputs) const {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      const std::string name = entry.path().filename().string();
      bool known = name == "stderr.txt";
      for (const std::string& input : inputs) known = known || name == input;
      if (!known) left.push_back(name);
    }
    return left;
  }

  std::string directory_;
};

TEST_F(RobustnessCliTest, DamagedEmptyAndForeignInputsFailClearlyAndWriteNothing) {
  const std::string good = Wav(WavHeader{});
  WavHeader mp3;
  mp3.formatTag = 0x55;
  WavHeader noChannels;
  noChannels.channels = 0;
  WavHeader noRate;
  noRate.rate = 0;
  WavHeader hugeData;
  hugeData.dataSize = 0xFFFFFFF0u;
  WavHeader hugeFormat;
  hugeFormat.fmtSize = 0xFFFFFF00u;
  WavHeader manyChannels;
  manyChannels.channels = 200;
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;  // besides the file's name, or ""
  };
  const Case cases[] = {
      {"empty.wav", "", ""},
      {"text.wav", std::string(2000, 'x'), ""},
      {"garbage.wav", good.substr(200, 3000), ""},
      {"riff-only.wav", "RIFF....WAVE", ""},
      {"cut-in-header.wav", good.substr(0, 20), "truncated"},
      {"cut-in-data.wav", good.substr(0, good.size() / 2), "truncated"},
      {"header-only.wav", good.substr(0, 44), "truncated"},
      {"data-size-huge.wav", Wav(hugeData), "truncated"},
      {"format-size-huge.wav", Wav(hugeFormat), "corrupt"},
      {"no-channels.wav", Wav(noChannels), "corrupt"},
      {"no-rate.wav", Wav(noRate), "corrupt"},
      {"channels-mismatch.wav", Wav(manyChannels), ""},
      {"mp3-in-wav.wav", Wav(mp3), ""},
      {"sound.aiff", std::string("FORM\0\0\0 AIFFCOMM", 16) + std::string(30, '\0'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.name, c.bytes);
    const Result result = Run(std::string("process ") + c.name + " out.wav");
    EXPECT_NE(0, result.exitCode);
    EXPECT_THAT(result.err, HasSubstr(c.name));
    EXPECT_THAT(result.err, HasSubstr(c.message));
    EXPECT_THAT(Leftovers(directory_, {c.name}), ::testing::IsEmpty());
    std::filesystem::remove(Path(c.name));
  }
}

// Sample rates at which the effect cannot be created are named, with the rates it takes.
TEST_F(RobustnessCliTest, RatesTheEffectRefusesAreNamedWithTheRatesItTakes) {
  for (const uint32_t rate : {100000000u, 2147483647u}) {
    SCOPED_TRACE(rate);
    WavHeader header;
    header.rate = rate;
    header.frames = 1000;
    Write("fast.wav", Wav(header));
    for (const char* command : {"process fast.wav out.wav", "info --rate RATE"}) {
      std::string arguments = command;
      if (arguments.find("RATE") != std::string::npos)
        arguments.replace(arguments.find("RATE"), 4, std::to_string(rate));
      const Result result = Run(arguments);
      EXPECT_EQ(2, result.exitCode);
      EXPECT_THAT(result.err, HasSubstr("at " + std::to_string(rate) + " Hz: at that rate"));
      EXPECT_THAT(result.err, HasSubstr("beyond its limit of 261123 frames"));
      EXPECT_THAT(result.err, HasSubstr("the effect takes sample rates up to 44564906 Hz"));
    }
    EXPECT_THAT(Leftovers(directory_, {"fast.wav"}), ::testing::IsEmpty());
  }
}

TEST_F(RobustnessCliTest, OutputsThatCannotBeWrittenFailClearlyAndLeaveNothing) {
  Write("in.wav", Wav(WavHeader{}));
  Write("a-file", "text");
  std::filesystem::create_directory(Path("folder.wav"));
  for (const char* output : {"missing-folder/out.wav", "a-file/out.wav", "folder.wav"}) {
    SCOPED_TRACE(output);
    const Result result = Run(std::string("process in.wav ") + output);
    EXPECT_NE(0, result.exitCode);
    EXPECT_THAT(result.err, HasSubstr(output));
    EXPECT_THAT(Leftovers(directory_, {"in.wav", "a-file", "folder.wav"}), ::testing::IsEmpty());
  }
  EXPECT_TRUE(std::filesystem::is_empty(Path("folder.wav")));
}

#if !defined(_WIN32)
// A disk that fills up: a small tmpfs where the test may mount one (as root).
TEST_F(RobustnessCliTest, AFullDiskFailsClearlyAndLeavesNothing) {
  const std::string disk = Path("disk");
  std::filesystem::create_directory(disk);
  const std::string mount = "mount -t tmpfs -o size=64k tmpfs " + Quoted(disk) + " 2>/dev/null";
  if (geteuid() != 0 || std::system(mount.c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  WavHeader longer;
  longer.frames = 48000;  // 192 kB out, three times what the disk holds
  Write("long.wav", Wav(longer));
  const Result result = Run("process long.wav disk/out.wav");
  const std::vector<std::string> left = Leftovers(disk, {});
  std::system(("umount " + Quoted(disk)).c_str());
  EXPECT_NE(0, result.exitCode);
  EXPECT_THAT(result.err, HasSubstr("disk/out.wav"));
  EXPECT_THAT(result.err, HasSubstr("No space left"));
  EXPECT_THAT(left, ::testing::IsEmpty());
}

// The same through a file-size limit, which works without privileges. The limit's signal must
// not kill the program half-way through writing its temporary output.
TEST_F(RobustnessCliTest, AFileSizeLimitFailsClearlyAndLeavesNothing) {
  WavHeader longer;
  longer.frames = 48000;
  Write("long.wav", Wav(longer));
  const Result result = Run("process long.wav out.wav", "ulimit -f 50; ");
  EXPECT_GT(result.exitCode, 0);
  EXPECT_LT(result.exitCode, 128);  // an exit, not a death by signal
  EXPECT_THAT(result.err, HasSubstr("out.wav"));
  EXPECT_THAT(Leftovers(directory_, {"long.wav"}), ::testing::IsEmpty());
}
#endif

}  // namespace
