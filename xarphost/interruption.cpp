#include "xarphost/interruption.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "xarphost/temporary_output.h"

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#endif

namespace {

void SayInterrupted() {
  std::fputs("xarphost: interrupted; the outputs not yet complete were removed\n", stderr);
  std::fflush(stderr);
}

#if defined(_WIN32)
// The C runtime calls this on a thread of its own for Ctrl-C and Ctrl-Break.
extern "C" void EndOnSignal(int signal) {
  RemoveTemporariesForExit();
  SayInterrupted();
  std::_Exit(128 + signal);
}
#else
// The signals to watch: those of the three that the program was not started with ignored (as
// nohup ignores SIGHUP, and a shell SIGINT for a command in the background), which stay so.
sigset_t WatchedSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action;
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
    sigaddset(&signals, signal);
  }
  return signals;
}

// Waits for one of the signals, which every other thread blocks, then cleans up and ends the
// program by that signal's default action.
void WatchSignals(sigset_t signals) {
  int signal = 0;
  while (sigwait(&signals, &signal) != 0) {
  }
  RemoveTemporariesForExit();
  SayInterrupted();
  std::signal(signal, SIG_DFL);
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  raise(signal);
  std::_Exit(128 + signal);  // not reached
}
#endif

}  // namespace

void WatchForInterruption() {
#if defined(_WIN32)
  std::signal(SIGINT, EndOnSignal);
#if defined(SIGBREAK)
  std::signal(SIGBREAK, EndOnSignal);
#endif
#else
  const sigset_t signals = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread(WatchSignals, signals).detach();
  // A file-size limit then fails the write (EFBIG), which is reported and cleaned up like a full
  // disk, instead of killing the program with its temporary output left behind.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}
