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
}

bool InterruptionRequested() {
  return interrupted.load();
}
