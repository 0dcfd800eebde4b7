// State files of the stand-in host (layout in the header) and the readable description of a
// VoxClean state.
#include "xarphost/hosting/state_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "controls/preset_record.h"
#include "xarphost/file_safety/native_file.h"
#include "xarphost/file_safety/temporary_output.h"

namespace {

// An array without a terminator, so sizeof is exactly the 8 bytes written to the file.
constexpr char kMagic[8] = {'X', 'A', 'R', 'P', 'S', 'T', 'A', 'T'};
constexpr uint32_t kVersion = 1;
constexpr size_t kWordSize = 4;
constexpr size_t kHeaderFixedSize = sizeof kMagic + 2 * kWordSize;  // magic, version, count
// Far above anything an effect saves; a larger file is not one of ours, and is not read whole.
constexpr uint64_t kMaxFileSize = 64u * 1024 * 1024;

// Shifting puts the lowest byte first whatever the machine's own byte order: 0x01020304 is stored
// as 04 03 02 01.
void PutWord(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The caller must have made sure that four bytes exist at offset. Each byte is widened to uint32_t
// before the shift, since shifting a promoted int by 24 could reach its sign bit.
uint32_t GetWord(const std::vector<uint8_t>& in, size_t offset) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(in[offset + i]) << (8 * i);
  return value;
}

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

// Must be called before another library call can change errno.
std::string SystemError() {
  return std::strerror(errno);
}

// The whole file, or an error naming it. Reads at most kMaxFileSize + 1 bytes.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  errno = 0;
  std::FILE* file = OpenFile(path, "rb");
  if (file == nullptr) {
    throw std::runtime_error("cannot open state file " + Quoted(path) + ": " + SystemError());
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (bytes.size() > kMaxFileSize) break;
  }
  // fread returns 0 both at the end of the file and on an error, so the two are told apart here,
  // while the stream is still open.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) throw std::runtime_error("cannot read state file " + Quoted(path));
  if (bytes.size() > kMaxFileSize) {
    throw std::runtime_error(Quoted(path) + " is not a xarphost state file (far too large)");
  }
  return bytes;
}

std::string Truncated(const std::string& path, uint64_t size, uint64_t expected) {
  return "state file " + Quoted(path) + " is truncated (" + std::to_string(size) +
         " bytes, expected " + std::to_string(expected) + ")";
}

}  // namespace

// Works bit by bit without a table. The register starts as all ones and is inverted at the end, so
// empty input gives 0.
uint32_t StateFileChecksum(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The subtraction turns the low bit into a mask of all ones or all zeros, so the polynomial is
    // applied only when the bit shifted out was 1.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The checks run in an order where each makes the next read possible: name, fixed header, version,
// size table, total length, checksum. Blocks are copied out only after all of them have passed.
std::vector<std::vector<uint8_t>> ReadStateFile(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  const uint64_t size = bytes.size();

  // The format's name: a file that does not start with it is another kind of file, however
  // short; one that starts with part of it and ends is a cut-off state file.
  const size_t magicSeen = size < sizeof kMagic ? static_cast<size_t>(size) : sizeof kMagic;
  // An empty file skips the comparison and is then reported as truncated, with 16 bytes expected.
  if (magicSeen > 0 && std::memcmp(bytes.data(), kMagic, magicSeen) != 0) {
    throw std::runtime_error(Quoted(path) + " is not a xarphost state file");
  }
  if (size < kHeaderFixedSize) throw std::runtime_error(Truncated(path, size, kHeaderFixedSize));
  const uint32_t version = GetWord(bytes, sizeof kMagic);
  if (version != kVersion) {
    throw std::runtime_error("state file " + Quoted(path) + " has format version " +
                             std::to_string(version) + "; this xarphost reads version " +
                             std::to_string(kVersion));
  }

  // The sizes, and with them the file's length, before anything is taken from the body.
  const uint64_t count = GetWord(bytes, sizeof kMagic + kWordSize);
  // Computed in 64 bits, so even the largest 32-bit count cannot wrap round and slip past the
  // length test. That test also bounds the loop over the size table.
  const uint64_t headerSize = kHeaderFixedSize + count * kWordSize;
  // The block sizes cannot be read yet, so the length reported is the least possible: the header
  // and the checksum, with empty blocks.
  if (size < headerSize) throw std::runtime_error(Truncated(path, size, headerSize + kWordSize));
  uint64_t expected = headerSize + kWordSize;
  // For a VoxClean state the sum is 16 + 5 * 4 header bytes, 488 block bytes and 4 checksum bytes,
  // 528 in all.
  for (uint64_t i = 0; i < count; ++i) expected += GetWord(bytes, kHeaderFixedSize + i * kWordSize);
  if (size < expected) throw std::runtime_error(Truncated(path, size, expected));
  if (size > expected) {
    throw std::runtime_error("state file " + Quoted(path) + " is corrupt (" +
                             std::to_string(size - expected) + " bytes after its end)");
  }
  // The length now equals expected exactly, so the checksum is the last word and covers everything
  // before it.
  const size_t body = static_cast<size_t>(expected - kWordSize);
  if (StateFileChecksum(bytes.data(), body) != GetWord(bytes, body)) {
    throw std::runtime_error("state file " + Quoted(path) + " is corrupt (checksum mismatch)");
  }

  std::vector<std::vector<uint8_t>> blocks;
  size_t offset = static_cast<size_t>(headerSize);
  for (uint64_t i = 0; i < count; ++i) {
    const size_t blockSize = GetWord(bytes, kHeaderFixedSize + i * kWordSize);
    // Stays within bytes because the same sizes were added up in expected, which matches the
    // file's length.
    blocks.emplace_back(bytes.begin() + offset, bytes.begin() + offset + blockSize);
    offset += blockSize;
  }
  return blocks;
}

// Builds the whole file in memory first, in the order ReadStateFile expects, so that it can be
// handed over in one piece.
void WriteStateFile(const std::string& path, const std::vector<std::vector<uint8_t>>& blocks) {
  std::vector<uint8_t> bytes(kMagic, kMagic + sizeof kMagic);
  PutWord(bytes, kVersion);
  PutWord(bytes, static_cast<uint32_t>(blocks.size()));
  uint64_t total = 0;
  for (const std::vector<uint8_t>& block : blocks) {
    total += block.size();
    PutWord(bytes, static_cast<uint32_t>(block.size()));
  }
  // Tested before the blocks are copied, with the limit that ReadWholeFile also applies.
  if (total > kMaxFileSize) {
    throw std::runtime_error("cannot write state file " + Quoted(path) +
                             ": the state is too large");
  }
  for (const std::vector<uint8_t>& block : blocks) {
    bytes.insert(bytes.end(), block.begin(), block.end());
  }
  // The checksum is computed before its word is appended, so it covers the header, the sizes and
  // the blocks but not itself.
  PutWord(bytes, StateFileChecksum(bytes.data(), bytes.size()));

  // Written beside the target and renamed over it once on the disk, as the audio outputs are;
  // into a FIFO or a device directly.
  WriteWholeOutput(path, bytes.data(), bytes.size(), "state file " + Quoted(path));
}

// ---- The readable description of a VoxClean state.

namespace {

constexpr size_t kPresetCount = 3;
// The order is that of the saved blocks: history length, the three presets, active index.
// IsVoxCleanState compares against it position by position.
constexpr size_t kBlockSizes[] = {4, sizeof(PresetRecord), sizeof(PresetRecord),
                                  sizeof(PresetRecord), 4};
constexpr const char* kPresetNames[kPresetCount] = {"A", "B", "C"};

struct ListText {
  int32_t value;
  const char* text;
};

constexpr ListText kSpeechModels[] = {{0, "Super-Gaussian (user set)"},
                                      {1, "Super-Gaussian (Kullback)"},
                                      {2, "Super-Gaussian (Gamma Approx)"},
                                      {3, "Super-Gaussian (Laplace Approx)"},
                                      {4, "MAP Model (Rayleigh)"}};
// Entries are found by their value, not by their place in the table, so the values need not be in
// order.
constexpr ListText kSmoothings[] = {{96, "96th Octave"}, {48, "48th Octave"}, {24, "24th Octave"},
                                    {12, "12th Octave"}, {3, "Third Octave"}, {1, "Ocatve"},
                                    {100, "Bark Scale"}, {0, "None"}};
constexpr ListText kShelvingPositions[] = {{0, "Up-Stream"}, {1, "Down-Stream"}, {2, "Bypass"}};

template <size_t n>
std::string ListValue(const ListText (&list)[n], int32_t value) {
  // A value outside the table is still shown rather than refused: 7 becomes "7 (not in the list)".
  for (const ListText& entry : list) {
    if (entry.value == value) return entry.text;
  }
  return std::to_string(value) + " (not in the list)";
}

// The shortest text that reads back as the same double.
std::string Number(double value) {
  // NaN has to be caught first, as it equals nothing, itself included, and no precision below
  // would match it.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[40];
  // Whole numbers in full (6000, not 6e+03).
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  // Tries more digits until the text reads back equal: 0.1 stops at one digit, 0.25 at two.
  // Seventeen significant digits are enough for any double, so the last try succeeds at the
  // latest.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

// Copied with memcpy because the bytes need not be aligned for an int32_t. The block must hold at
// least four bytes, which DescribeState ensures by checking the state's shape first.
int32_t IntAt(const std::vector<uint8_t>& block) {
  int32_t value = 0;
  std::memcpy(&value, block.data(), sizeof value);
  return value;
}

void AddLine(std::string& out, const std::string& label, const std::string& value) {
  out += "  " + label + " " + value + "\n";
}

std::string Triple(double frequency, double gainDb, int32_t order) {
  // For example, 6000, -12.5 and 4 give "6000 Hz / -12.5 dB / 4".
  return Number(frequency) + " Hz / " + Number(gainDb) + " dB / " + std::to_string(order);
}

// Expects a record that is not empty; DescribeState skips the others. Fields that hold a list code
// go through ListValue, so an unknown code stays visible in the text.
void DescribePreset(std::string& out, const PresetRecord& p) {
  AddLine(out, "Internal FrameSize (pot2)", std::to_string(p.internalFrameSize));
  AddLine(out, "alpha SNR", Number(p.alphaSnr));
  AddLine(out, "Gain Funct Time Smooth", Number(p.gainTimeSmooth));
  AddLine(out, "Speech Model", ListValue(kSpeechModels, p.speechModel));
  AddLine(out, "Super-Gaussian Linear Val (mu)", Number(p.sgLinear));
  AddLine(out, "Super-Gaussian Exp Value (n)", Number(p.sgExponent));
  AddLine(out, "PSD Est History Len", std::to_string(p.historyLength));
  AddLine(out, "Gain Out [dB]", Number(p.outputGainDb));
  AddLine(out, "Bias Comp Factor", Number(p.biasFactor));
  AddLine(out, "Kaiser Win Param", Number(p.kaiserParam));
  AddLine(out, "PSD In Freq Smooth", ListValue(kSmoothings, p.psdSmoothing));
  AddLine(out, "Gain Funct Freq Smooth", ListValue(kSmoothings, p.gainSmoothing));
  AddLine(out, "Gain Funct Low Threshold [dB]", Number(p.lowThresholdDb));
  AddLine(out, "Final IR Time Smooth", Number(p.irTimeSmooth));
  AddLine(out, "Initial Transient [sec]", Number(p.transientSeconds));
  AddLine(out, "Shelving Position", ListValue(kShelvingPositions, p.shelvingPosition));
  AddLine(out, "LP Freq / Gain / Order", Triple(p.lpFrequency, p.lpGainDb, p.lpOrder));
  AddLine(out, "HP Freq / Gain / Order", Triple(p.hpFrequency, p.hpGainDb, p.hpOrder));
}

}  // namespace

namespace {

constexpr char kVoxCleanBlocks[] = "five blocks of 4, 160, 160, 160 and 4 bytes";

// "no blocks", "1 block of 3 bytes", "2 blocks of 4 and 8 bytes", ...
std::string BlockSizes(const std::vector<std::vector<uint8_t>>& blocks) {
  if (blocks.empty()) return "no blocks";
  std::string sizes;
  for (size_t i = 0; i < blocks.size(); ++i)
    sizes += (i == 0                   ? ""
              : i + 1 == blocks.size() ? " and "
                                       : ", ") +
             std::to_string(blocks[i].size());
  return std::to_string(blocks.size()) + (blocks.size() == 1 ? " block of " : " blocks of ") +
         sizes + " bytes";
}

}  // namespace

std::vector<std::vector<uint8_t>> ReadVoxCleanStateFile(const std::string& path) {
  std::vector<std::vector<uint8_t>> blocks = ReadStateFile(path);
  // A file can be a sound state file and still hold another effect's blocks, so the shape is
  // checked separately and the message tells what was found.
  if (!IsVoxCleanState(blocks))
    throw std::runtime_error(Quoted(path) + " is not a VoxClean state: expected " +
                             kVoxCleanBlocks + ", it holds " + BlockSizes(blocks));
  return blocks;
}

// Looks at the count and sizes only, not at the contents: the active index and the preset fields
// may still hold any value, and users of the blocks must check them.
bool IsVoxCleanState(const std::vector<std::vector<uint8_t>>& blocks) {
  // Comes first because it keeps the index into kBlockSizes within range below.
  if (blocks.size() != std::size(kBlockSizes)) return false;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].size() != kBlockSizes[i]) return false;
  }
  return true;
}

std::string DescribeState(const std::vector<std::vector<uint8_t>>& blocks) {
  if (!IsVoxCleanState(blocks)) {
    throw std::runtime_error(std::string("not a VoxClean state: expected ") + kVoxCleanBlocks +
                             ", not " + BlockSizes(blocks));
  }
  const int32_t active = IntAt(blocks[4]);
  // Guards the lookup in kPresetNames. An index such as 3 or -1 is described in words, and then no
  // preset is marked active.
  const bool activeValid = active >= 0 && active < static_cast<int32_t>(kPresetCount);

  std::string out = "History length " + std::to_string(IntAt(blocks[0])) + "\n";
  out += "Active preset " +
         (activeValid ? std::string(kPresetNames[active])
                      : std::to_string(active) + " (names no preset; ignored when loaded)") +
         "\n";
  for (size_t k = 0; k < kPresetCount; ++k) {
    PresetRecord preset;
    // Preset k is in block 1 + k, after the history length. The shape check has made the block
    // exactly as long as the record.
    std::memcpy(&preset, blocks[1 + k].data(), sizeof preset);
    out += std::string("Preset ") + kPresetNames[k];
    if (activeValid && static_cast<size_t>(active) == k) out += " [Active]";
    // An empty preset gets its heading only, since its other fields are not to be shown as
    // settings.
    if (preset.empty != 0) {
      out += " (empty)\n";
      continue;
    }
    out += "\n";
    DescribePreset(out, preset);
  }
  return out;
}
