/*
 * Reserves a hidden name beside the target for a caller to write to, then either renames that file
 * over the target or removes it on destruction. The constructor creates no file.
 */
#include "xarphost/temporary_output.h"

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#define XARPHOST_PROCESS_ID _getpid()
#else
#include <unistd.h>
#define XARPHOST_PROCESS_ID getpid()
#endif

namespace {

// Distinguishes the temporaries of several outputs written at once by one process.
std::atomic<unsigned> temporaryCounter{0};

}  // namespace

TemporaryOutput::TemporaryOutput(const std::string& target) : target_(target) {
  const std::filesystem::path path(target);
  const std::string name = "." + path.filename().string() + ".partial-" +
                           std::to_string(XARPHOST_PROCESS_ID) + "-" +
                           std::to_string(temporaryCounter.fetch_add(1));
  // For target "out/a.wav" this may be "out/.a.wav.partial-1234-0"; sharing the directory lets the
  // rename stay within one file system.
  temporary_ = (path.parent_path() / name).string();
}

TemporaryOutput::~TemporaryOutput() {
  if (committed_) return;
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
}

void TemporaryOutput::Commit() {
  std::error_code error;
  std::filesystem::rename(temporary_, target_, error);
  if (error) throw std::runtime_error("cannot write '" + target_ + "': " + error.message());
  // Reached after a successful rename only, so a failed one still has the destructor remove the
  // temporary.
  committed_ = true;
}
