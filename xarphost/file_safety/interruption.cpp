#include "xarphost/file_safety/interruption.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "xarphost/file_safety/temporary_output.h"

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace {

const char kInterrupted[] = "xarphost: interrupted; the outputs not yet complete were removed\n";

#if defined(_WIN32)
// The C runtime calls this on a thread of its own for Ctrl-C and Ctrl-Break.
extern "C" void EndOnSignal(int signal) {
  RemoveTemporariesForExit();
  std::fputs(kInterrupted, stderr);
  std::fflush(stderr);
  std::_Exit(128 + signal);
}
#else
// The signal's handler, on whichever thread it interrupts: cleans up and ends the program by
// the signal's default action. Every call here is safe in a signal handler.
extern "C" void EndOnSignal(int signal) {
  RemoveTemporariesForExit();
  const ssize_t written = write(2, kInterrupted, sizeof kInterrupted - 1);
  (void)written;
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached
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
  // The signals that the program was not started with ignored (as nohup ignores SIGHUP, and a
  // shell SIGINT for a command in the background), which stay so. None of the three interrupts
  // the handler of another.
  struct sigaction action = {};
  action.sa_handler = EndOnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current;
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
  // A file-size limit then fails the write (EFBIG), which is reported and cleaned up like a full
  // disk, instead of killing the program with its temporary output left behind.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}
