#include "xarphost/interruption.h"

#include <atomic>
#include <csignal>

namespace {

// A lock-free atomic flag is safe to set from a signal handler.
std::atomic<bool> interrupted{false};

extern "C" void NoteInterruption(int) {
  interrupted.store(true);
}

}  // namespace

void WatchForInterruption() {
  std::signal(SIGINT, NoteInterruption);
  std::signal(SIGTERM, NoteInterruption);
#if defined(SIGXFSZ)
  // A file-size limit then fails the write (EFBIG), which is reported and cleaned up like a full
  // disk, instead of killing the program with its temporary output left behind.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

bool InterruptionRequested() {
  return interrupted.load();
}
