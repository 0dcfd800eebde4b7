// libFuzzer entry point for xarphost's state-file reader: the input is the bytes of a file.
// ReadStateFile either refuses it with std::runtime_error or returns its blocks; then the
// blocks, written again by WriteStateFile, must give back the very same bytes (the format has
// one form for each list of blocks), a VoxClean state must describe itself without error, and
// restoring the blocks into the effect (linked into the fuzzer) as --load-state does must
// leave it sound.
// Anything else (another exception, a crash, an allocation beyond the input) is a finding.
//
// A mutation of a file's bytes almost never keeps its checksum right, so the reader would refuse
// nearly every input and the presets would never reach the effect: half of the mutated inputs
// are made whole again (their length as their block sizes say, and the checksum), so that the
// restore of a VoxClean state is reached with every kind of preset record. With
// STATE_FILE_FUZZ_REPORT set, the fuzzer says at its end how many inputs restored a non-empty
// active preset, of each of A, B and C.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/preset_record.h"
#include "fuzz/host_fuzz_input.h"
#include "host/kr_effect.h"
#include "xarphost/hosting/hosted_effect.h"
#include "xarphost/hosting/plugin_library.h"
#include "xarphost/hosting/state_file.h"
#include "xarphost/hosting/state_restore.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "state file: %s\n", what);
  __builtin_trap();
}

// A file name for the written copy, in memory where the system has a tmpfs.
const std::string& CopyPath() {
  static const std::string path = [] {
    const char* directory = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
    return std::string(directory != nullptr ? directory : "/tmp") + "/xarphost-state-fuzz-" +
           std::to_string(getpid()) + ".state";
  }();
  return path;
}

uint32_t Word(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Makes the bytes a state file whose length and checksum agree with its header, where the
// header can be read and the length fits maxSize: cut or padded with zeros to the length that
// its block sizes give, then the checksum of all before it. Returns the new size.
size_t MakeWhole(uint8_t* data, size_t size, size_t maxSize) {
  constexpr size_t kFixed = 16;  // the format's name, version and block count
  if (size < kFixed) return size;
  const uint64_t count = Word(data + 12);
  uint64_t length = kFixed + 4 * count + 4;
  if (length > size) return size;
  for (uint64_t i = 0; i < count; ++i) length += Word(data + kFixed + 4 * i);
  if (length > maxSize) return size;
  if (length > size) std::fill(data + size, data + length, 0);
  const uint32_t checksum = StateFileChecksum(data, static_cast<size_t>(length) - 4);
  for (int i = 0; i < 4; ++i) data[length - 4 + i] = static_cast<uint8_t>(checksum >> (8 * i));
  return static_cast<size_t>(length);
}

// Inputs that restored a non-empty active preset, by preset, and all inputs.
size_t restored[3] = {};
size_t inputs = 0;

void Report() {
  std::fprintf(stderr,
               "state file: %zu of %zu inputs restored a non-empty active preset "
               "(A %zu, B %zu, C %zu)\n",
               restored[0] + restored[1] + restored[2], inputs, restored[0], restored[1],
               restored[2]);
}

void CountRestore(const std::vector<std::vector<uint8_t>>& blocks) {
  if (!IsVoxCleanState(blocks)) return;
  int32_t active = 0;
  std::memcpy(&active, blocks[4].data(), sizeof active);
  if (active < 0 || active > 2) return;
  PresetRecord record;
  std::memcpy(&record, blocks[1 + active].data(), sizeof record);
  if (record.empty == 0) ++restored[active];
}

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
  size = LLVMFuzzerMutate(data, size, maxSize);
  return (seed & 1) != 0 ? MakeWhole(data, size, maxSize) : size;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::getenv("STATE_FILE_FUZZ_REPORT") != nullptr) std::atexit(Report);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ++inputs;
  std::vector<std::vector<uint8_t>> blocks;
  {
    const InputFile input(data, size, InputFile::kFile);
    try {
      blocks = ReadStateFile(input.path());
    } catch (const std::runtime_error&) {
      return 0;
    }
  }
  try {
    WriteStateFile(CopyPath(), blocks);
  } catch (const std::runtime_error&) {
    Fail("blocks that were read cannot be written");
  }
  std::ifstream copy(CopyPath(), std::ios::binary);
  const std::vector<uint8_t> written((std::istreambuf_iterator<char>(copy)),
                                     std::istreambuf_iterator<char>());
  std::remove(CopyPath().c_str());
  if (written != std::vector<uint8_t>(data, data + size))
    Fail("the blocks written again differ from the file read");
  if (IsVoxCleanState(blocks)) {
    try {
      DescribeState(blocks);
    } catch (const std::runtime_error&) {
      Fail("a VoxClean state that cannot be described");
    }
  }
  static const PluginLibrary library("the linked effect", KRXARPDefProps, LoadEffect, UnLoadEffect);
  HostedEffect host(library, HostConfig{});
  host.DefineControls();
  RestoreState(host, blocks);
  CountRestore(blocks);
  return 0;
}
