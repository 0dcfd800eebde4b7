// State files: what is written reads back the same, and every damaged, foreign or missing file
// is refused with an error that names it. A failed write leaves nothing behind.
#include "xarphost/hosting/state_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/preset_record.h"
#include "tests/xarphost/test_paths.h"

namespace {

namespace fs = std::filesystem;
using Blocks = std::vector<std::vector<uint8_t>>;
using ::testing::HasSubstr;

// A directory of its own for each test, in the build's scratch directory (not the system's
// temporary one, which the test runs of other checkouts share), removed afterwards.
class StateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name becomes part of the path, so two tests of this fixture never share
    // files, and ScratchDirectory clears what an interrupted run left there.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = ScratchDirectory("state_" + std::string(info->name()));
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  // Bare names without the directory, in whatever order the iterator gives them. The tests expect
  // one entry at most, so nothing is sorted; expecting two would need a sort first.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  fs::path dir_;
};

std::vector<uint8_t> ReadBytes(const std::string& path) {
  // Binary mode keeps Windows from translating line ends, which would change the bytes and their
  // offsets. A file that cannot be opened gives an empty vector, not an error.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Truncation matters because the tests write to the same path repeatedly, and a shorter text
  // must not keep the tail of a longer one.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The message of the error ReadStateFile throws, or "" when it reads the file.
std::string ReadError(const std::string& path) {
  // Only std::runtime_error is turned into text; another exception type escapes and fails the
  // test. A file read by mistake gives "", in which the expected words are not found, so that
  // fails too.
  try {
    ReadStateFile(path);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

// The five blocks VoxClean saves, with recognisable contents.
Blocks SampleState() {
  Blocks blocks(5);
  // The first and last blocks are four-byte integers with the low byte first: a history length of
  // 71 here, and the index of the active preset at the end. The three between them are preset
  // records.
  blocks[0] = {71, 0, 0, 0};
  for (int k = 1; k <= 3; ++k) {
    blocks[k].resize(sizeof(PresetRecord));
    // The pattern starts at 37, 74 and 111 for the three records and wraps at 256, so swapped
    // records or a shifted byte would not compare equal.
    for (size_t i = 0; i < blocks[k].size(); ++i) blocks[k][i] = static_cast<uint8_t>(k * 37 + i);
  }
  blocks[4] = {2, 0, 0, 0};
  return blocks;
}

TEST_F(StateFileTest, WhatIsWrittenReadsBackTheSame) {
  // Besides the full state: no blocks at all, one empty block, and three blocks with an empty one
  // in the middle. The block count and the zero sizes must survive even when there is little or no
  // data.
  const Blocks cases[] = {SampleState(), {}, {{}}, {{1}, {}, {2, 3, 4}}};
  for (const Blocks& blocks : cases) {
    SCOPED_TRACE(blocks.size());
    const std::string path = PathOf("project.xstate");
    WriteStateFile(path, blocks);  // replaces the file of the case before
    EXPECT_EQ(ReadStateFile(path), blocks);
    EXPECT_THAT(Listing(), ::testing::ElementsAre("project.xstate"));  // no temporary left
  }
}

TEST_F(StateFileTest, MissingFileIsNamed) {
  const std::string path = PathOf("absent.xstate");
  EXPECT_THAT(ReadError(path), HasSubstr(path));
}

TEST_F(StateFileTest, EveryCutOffFileIsTruncated) {
  const std::string path = PathOf("full.xstate");
  WriteStateFile(path, SampleState());
  const std::vector<uint8_t> full = ReadBytes(path);
  const std::string cut = PathOf("cut.xstate");
  // The full length is left out because that file is valid. Length 0 and cuts inside the magic
  // count as truncated too: what is there is still the start of a state file, unlike the foreign
  // texts tested below.
  for (size_t length = 0; length < full.size(); ++length) {
    SCOPED_TRACE(length);
    WriteBytes(cut, std::vector<uint8_t>(full.begin(), full.begin() + length));
    const std::string error = ReadError(cut);
    EXPECT_THAT(error, HasSubstr("truncated"));
    EXPECT_THAT(error, HasSubstr(cut));
  }
}

TEST_F(StateFileTest, EveryDamagedByteIsRefused) {
  const std::string path = PathOf("good.xstate");
  WriteStateFile(path, SampleState());
  const std::vector<uint8_t> good = ReadBytes(path);
  // With five blocks this is 16 + 20 = 36, the first byte after the header. It depends on
  // SampleState() having five blocks and must change with it.
  const size_t bodyStart = 16 + 5 * 4;  // magic, version, count, five sizes
  const std::string damaged = PathOf("damaged.xstate");
  for (size_t i = 0; i < good.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<uint8_t> bytes = good;
    // Flipping a single bit always changes the byte, whatever its value, so no round tests an
    // undamaged file by accident.
    bytes[i] ^= 0x10;
    WriteBytes(damaged, bytes);
    const std::string error = ReadError(damaged);
    EXPECT_THAT(error, HasSubstr(damaged));  // refused, whatever the byte
    // A changed header byte may hit the magic, the version, the count or a size, and these can
    // fail in different ways, so only the path is required there. From offset 36 on the header is
    // intact and the checksum has to notice the damage.
    if (i >= bodyStart) {
      EXPECT_THAT(error, HasSubstr("checksum"));
    }
  }
  // Here no written byte is changed; the single extra byte at the end must be enough for refusal.
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  WriteBytes(damaged, longer);
  EXPECT_THAT(ReadError(damaged), HasSubstr("corrupt"));
}

TEST_F(StateFileTest, ForeignFilesAreNotStateFiles) {
  const std::string path = PathOf("foreign");
  const std::string texts[] = {"RIFF\x24\0\0\0WAVEfmt ", "hello", "x"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    // Even the single byte "x" must get this message and not "truncated", since it does not match
    // the start of the magic.
    EXPECT_THAT(ReadError(path), HasSubstr("not a xarphost state file"));
  }
  // A later version of the format, with a checksum that is right for it.
  WriteStateFile(path, SampleState());
  std::vector<uint8_t> bytes = ReadBytes(path);
  // The version follows the eight bytes of the magic, low byte first, so this makes it 2.
  bytes[8] = 2;
  WriteBytes(path, bytes);
  EXPECT_THAT(ReadError(path), HasSubstr("version 2"));
}

TEST_F(StateFileTest, FailedWriteLeavesNothingBehind) {
  // Into a folder that does not exist: nothing can be created.
  const std::string inMissingDir = PathOf("no_such_dir/project.xstate");
  EXPECT_THROW(WriteStateFile(inMissingDir, SampleState()), std::runtime_error);
  // The listing is of the fixture's own directory, so this also shows that the missing folder was
  // not created on the way.
  EXPECT_TRUE(Listing().empty());

  // Over a directory: the data is written, the final rename fails, and the temporary goes.
  fs::create_directories(dir_ / "taken");
  // Written out instead of EXPECT_THROW because the message is checked as well: it must name the
  // target the caller asked for.
  try {
    WriteStateFile(PathOf("taken"), SampleState());
    ADD_FAILURE() << "writing over a directory succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr(PathOf("taken")));
  }
  EXPECT_THAT(Listing(), ::testing::ElementsAre("taken"));
  EXPECT_TRUE(fs::is_directory(dir_ / "taken"));
}

// ---- The readable description.

std::vector<uint8_t> RecordBlock(const PresetRecord& record) {
  // The block is the record's bytes as they lie in memory, padding included, so its size always
  // follows PresetRecord.
  std::vector<uint8_t> block(sizeof record);
  std::memcpy(block.data(), &record, sizeof record);
  return block;
}

PresetRecord StoredRecord() {
  // Value initialisation zeroes the fields not set below, among them `empty`, so the record counts
  // as a stored preset.
  PresetRecord r{};
  r.internalFrameSize = 1024;
  r.alphaSnr = 0.97;
  r.gainTimeSmooth = 0.99;
  r.sgLinear = 1.74;
  r.sgExponent = 0.126;
  r.historyLength = 71;
  r.speechModel = 4;
  r.outputGainDb = 6.0;
  r.biasFactor = 10.0;
  r.kaiserParam = 64.0;
  r.psdSmoothing = 100;
  r.gainSmoothing = 3;
  r.lowThresholdDb = -30.0;
  r.transientSeconds = 1.0;
  r.shelvingPosition = 1;
  r.lpFrequency = 50.0;
  r.lpOrder = 4;
  r.hpFrequency = 6000.0;
  r.hpGainDb = -3.5;
  r.hpOrder = 7;
  return r;
}

TEST(DescribeStateTest, ShowsSettingsByLabelAndTheActivePreset) {
  PresetRecord empty{};
  empty.empty = 1;
  PresetRecord odd = StoredRecord();
  // One past-the-list choice and one value that is no number: both must be shown as they are,
  // without failing the whole description.
  odd.speechModel = 9;
  odd.alphaSnr = std::nan("");
  // The active index counts from zero, so 1 means preset B.
  const Blocks blocks = {{71, 0, 0, 0},
                         RecordBlock(empty),
                         RecordBlock(StoredRecord()),
                         RecordBlock(odd),
                         {1, 0, 0, 0}};
  const std::string text = DescribeState(blocks);
  // The line ends are part of the expected text: "alpha SNR 0.97" followed by more digits would
  // not match. The entry for preset B also fixes that its first setting comes directly below the
  // heading.
  for (const char* line :
       {"History length 71\n", "Active preset B\n", "Preset A (empty)\n",
        "Preset B [Active]\n  Internal FrameSize (pot2) 1024\n", "  alpha SNR 0.97\n",
        "  Speech Model MAP Model (Rayleigh)\n", "  Gain Funct Freq Smooth Third Octave\n",
        "  Shelving Position Down-Stream\n", "  HP Freq / Gain / Order 6000 Hz / -3.5 dB / 7\n",
        "Preset C\n", "  Speech Model 9 (not in the list)\n", "  alpha SNR nan\n"}) {
    EXPECT_THAT(text, HasSubstr(line));
  }
}

TEST(DescribeStateTest, ActiveIndexOutsideThePresetsAndWrongShapes) {
  Blocks blocks = {{1, 0, 0, 0},
                   RecordBlock(StoredRecord()),
                   RecordBlock(StoredRecord()),
                   RecordBlock(StoredRecord()),
                   {7, 0, 0, 0}};
  // An index of 7 with three presets is reported in the text, not thrown, and no preset is marked
  // active.
  const std::string text = DescribeState(blocks);
  EXPECT_THAT(text, HasSubstr("Active preset 7 (names no preset"));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("[Active]")));

  // Wrong shapes do throw: first four blocks instead of five, then five again but with a last
  // block of two bytes where four are needed.
  blocks.pop_back();
  EXPECT_THROW(DescribeState(blocks), std::runtime_error);
  blocks.push_back({0, 0});
  EXPECT_THROW(DescribeState(blocks), std::runtime_error);
}

}  // namespace
