// libFuzzer entry point for xarphost's state-file reader: the input is the bytes of a file.
// ReadStateFile either refuses it with std::runtime_error or returns its blocks; then the
// blocks, written again by WriteStateFile, must give back the very same bytes (the format has
// one form for each list of blocks), a VoxClean state must describe itself without error, and
// restoring the blocks into the effect (linked into the fuzzer) as --load-state does must
// leave it sound.
// Anything else (another exception, a crash, an allocation beyond the input) is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
  return 0;
}
