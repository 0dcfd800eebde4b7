#include "xarphost/file_safety/temporary_output.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

#include "xarphost/file_safety/native_file.h"
#include "xarphost/file_safety/output_target.h"

#if defined(_WIN32)
#include <io.h>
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
// The part of the target's name that a temporary's name repeats, at most: with the marker, the
// machine's name (at most 64 bytes on Linux), the process and the counter it stays far below the
// 255 bytes that file systems take.
constexpr size_t kNamePrefixBytes = 64;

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

// The first bytes of a UTF-8 name, cut before a character rather than inside one.
std::string NamePrefix(const std::string& name) {
  if (name.size() <= kNamePrefixBytes) return name;
  size_t end = kNamePrefixBytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// Refuses a name longer than the file system of its folder takes, before anything is written:
// the rename at the end would fail after all the work.
void CheckNameLength(const std::string& target, const std::filesystem::path& file) {
#if defined(_WIN32)
  (void)target;
  (void)file;
#else
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
  const size_t length = file.filename().native().size();
  if (longest > 0 && length > static_cast<size_t>(longest))
    throw std::runtime_error("cannot write '" + target + "': its name is " +
                             std::to_string(length) + " bytes long, longer than the " +
                             std::to_string(longest) + " bytes that names take in its folder");
#endif
}

// Gives the temporary the permissions of the file it is to replace. Elsewhere than on POSIX
// systems the replaced file's access comes from its folder (and a read-only temporary could not
// be removed after a failed rename), so nothing is copied there.
void KeepPermissions(const std::string& file, const std::string& temporary) {
#if defined(_WIN32)
  (void)file;
  (void)temporary;
#else
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(FilePath(file), error);
  if (error || !std::filesystem::is_regular_file(status)) return;
  std::filesystem::permissions(FilePath(temporary),
                               status.permissions() & std::filesystem::perms::all, error);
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
    : target_(target), file_(ResolveOutputTarget(target).file), existing_(existing) {
  const std::filesystem::path path = FilePath(file_);
  CheckNameLength(target, path);
  const std::string name = "." + NamePrefix(FileName(path.filename())) + kMarker + ThisHost() +
                           "-" + std::to_string(ProcessId()) + "-" +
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
  KeepPermissions(file_, temporary_);
  std::error_code error;
  {
    // The rename and the registry agree at every moment an interruption may look.
    const RegistryLock lock;
    if (existing_ == ExistingTarget::Replace) {
      std::filesystem::rename(FilePath(temporary_), FilePath(file_), error);
    } else if (!RenameWithoutReplacing(temporary_, file_)) {
      error = std::error_code(errno, std::generic_category());
    }
    if (!error) Registry().erase(temporary_);
  }
  if (error == std::errc::file_exists)
    throw TargetExists("'" + target_ + "' exists and is kept (--no-clobber)");
  if (error) throw std::runtime_error("cannot write '" + target_ + "': " + error.message());
  committed_ = true;
}

namespace {

// Flushes the file's data to the disk, so the rename cannot publish a file whose contents are
// still only in memory.
bool SyncToDisk(std::FILE* file) {
#if defined(_WIN32)
  return _commit(_fileno(file)) == 0;
#else
  return fsync(fileno(file)) == 0;
#endif
}

}  // namespace

void WriteWholeOutput(const std::string& name, const void* data, size_t size,
                      const std::string& what) {
  const bool stream = ResolveOutputTarget(name).stream;
  std::unique_ptr<TemporaryOutput> temporary;
  if (!stream) temporary = std::make_unique<TemporaryOutput>(name);
  errno = 0;
  std::FILE* file = OpenFile(stream ? name : temporary->path(), "wb");
  if (file == nullptr)
    throw std::runtime_error("cannot write " + what + ": " + std::strerror(errno));
  bool written = std::fwrite(data, 1, size, file) == size;
  written = std::fflush(file) == 0 && written;
  written = written && (stream || SyncToDisk(file));
  std::string error = written ? "" : std::strerror(errno);
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = std::strerror(errno);
  }
  if (!written) throw std::runtime_error("cannot write " + what + ": " + error);
  if (temporary != nullptr) temporary->Commit();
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
