#include "xarphost/file_safety/temporary_output.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

#include "xarphost/file_safety/native_file.h"

#if defined(_WIN32)
#include <process.h>

#include "xarphost/file_safety/windows_api.h"
#else
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>
#endif

namespace {

constexpr char kMarker[] = ".partial-";

// Distinguishes the temporaries of several outputs written at once by one process.
std::atomic<unsigned> temporaryCounter{0};

// The temporaries not yet renamed or removed, made with the first and never freed: the end of
// an interruption may still read it. Locked for good once the program ends.
std::mutex registryMutex;
std::set<std::string>* registry = nullptr;

#if defined(_WIN32)
class RegistryLock {
  std::lock_guard<std::mutex> lock_{registryMutex};
};
#else
// The registry held, with the interrupting signals held back on this thread meanwhile: the
// signal handler, which takes the registry for good, then never waits on its own thread.
class RegistryLock {
 public:
  RegistryLock() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, &saved_);
    registryMutex.lock();
  }
  ~RegistryLock() {
    registryMutex.unlock();
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

 private:
  sigset_t saved_;
};
#endif

// Under a RegistryLock.
std::set<std::string>& Registry() {
  if (registry == nullptr) registry = new std::set<std::string>();
  return *registry;
}

long ProcessId() {
#if defined(_WIN32)
  return _getpid();
#else
  return static_cast<long>(getpid());
#endif
}

// The machine's name as it goes into a file name: letters, digits, '.', '_' and '-' kept.
std::string HostName() {
  char name[256] = "host";
#if defined(_WIN32)
  DWORD size = sizeof name;
  if (!GetComputerNameA(name, &size)) name[0] = '\0';
#else
  if (gethostname(name, sizeof name) != 0) name[0] = '\0';
  name[sizeof name - 1] = '\0';
#endif
  std::string host;
  for (const char* c = name; *c != '\0'; ++c)
    host += std::isalnum(static_cast<unsigned char>(*c)) || *c == '.' || *c == '_' || *c == '-'
                ? *c
                : '_';
  return host.empty() ? "host" : host;
}

const std::string& ThisHost() {
  static const std::string host = HostName();
  return host;
}

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Whether the process of this machine with this id has ended: only an answer of "no such
// process" proves it (a process of another user still counts as running).
bool ProcessEnded(long pid) {
#if defined(_WIN32)
  (void)pid;
  return false;
#else
  return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

// Moves from to to only if to does not exist, in one step where the file system can: false with
// EEXIST when it exists. Where neither an exclusive rename nor a hard link is to be had, the
// check and the rename are two steps.
bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
#if defined(_WIN32)
  if (MoveFileExW(FilePath(from).wstring().c_str(), FilePath(to).wstring().c_str(), 0)) return true;
  errno =
      GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS ? EEXIST : EIO;
  return false;
#else
#if defined(RENAME_NOREPLACE)
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  std::error_code ignored;
  if (std::filesystem::exists(FilePath(to), ignored)) {
    errno = EEXIST;
    return false;
  }
  return rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

TemporaryOutput::TemporaryOutput(const std::string& target, ExistingTarget existing)
    : target_(target), existing_(existing) {
  const std::filesystem::path path = FilePath(target);
  const std::string name = "." + FileName(path.filename()) + kMarker + ThisHost() + "-" +
                           std::to_string(ProcessId()) + "-" +
                           std::to_string(temporaryCounter.fetch_add(1));
  temporary_ = FileName(path.parent_path() / FilePath(name));
  const RegistryLock lock;
  Registry().insert(temporary_);
}

TemporaryOutput::~TemporaryOutput() {
  if (committed_) return;
  const RegistryLock lock;
  std::error_code ignored;
  std::filesystem::remove(FilePath(temporary_), ignored);
  Registry().erase(temporary_);
}

void TemporaryOutput::Commit() {
  std::error_code error;
  {
    // The rename and the registry agree at every moment an interruption may look.
    const RegistryLock lock;
    if (existing_ == ExistingTarget::Replace) {
      std::filesystem::rename(FilePath(temporary_), FilePath(target_), error);
    } else if (!RenameWithoutReplacing(temporary_, target_)) {
      error = std::error_code(errno, std::generic_category());
    }
    if (!error) Registry().erase(temporary_);
  }
  if (error == std::errc::file_exists)
    throw TargetExists("'" + target_ + "' exists and is kept (--no-clobber)");
  if (error) throw std::runtime_error("cannot write '" + target_ + "': " + error.message());
  committed_ = true;
}

void RemoveTemporariesForExit() {
  registryMutex.lock();  // never released: nothing is created or renamed any more
  if (registry == nullptr) return;
#if defined(_WIN32)
  std::error_code ignored;
  for (const std::string& temporary : *registry)
    std::filesystem::remove(FilePath(temporary), ignored);
  registry->clear();
#else
  // In a signal handler: nothing here allocates, frees or takes another lock.
  for (const std::string& temporary : *registry) unlink(temporary.c_str());
#endif
}

int RemoveStaleTemporaries(const std::string& directory) {
  int removed = 0;
  std::error_code error;
  const std::string prefix = std::string(kMarker) + ThisHost() + "-";
  for (std::filesystem::directory_iterator it(FilePath(directory), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = FileName(it->path().filename());
    const size_t at = name.rfind(prefix);
    if (name.empty() || name[0] != '.' || at == std::string::npos) continue;
    const std::string rest = name.substr(at + prefix.size());  // PID-N
    const size_t dash = rest.find('-');
    if (dash == std::string::npos || !AllDigits(rest.substr(0, dash)) ||
        !AllDigits(rest.substr(dash + 1)) || rest.size() - dash > 12 || dash > 12)
      continue;
    if (!ProcessEnded(std::stol(rest.substr(0, dash)))) continue;
    std::error_code ignored;
    if (std::filesystem::remove(it->path(), ignored)) ++removed;
  }
  return removed;
}
