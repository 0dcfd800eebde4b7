#include "xarphost/file_safety/output_conflicts.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <tuple>

#include "xarphost/file_safety/native_file.h"

#if defined(_WIN32)
#include <io.h>
#include <process.h>

#include "xarphost/file_safety/windows_api.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A regular file as the file system knows it: its volume and its number there. Two names or
// descriptors with the same identity are one file, whatever the names.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator<(const FileIdentity& other) const {
    return std::tie(volume, index) < std::tie(other.volume, other.index);
  }
};

#if defined(_WIN32)
std::optional<FileIdentity> IdentityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return std::nullopt;
  return FileIdentity{
      information.dwVolumeSerialNumber,
      (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

std::optional<FileIdentity> IdentityOfName(const std::string& name) {
  const HANDLE handle = CreateFileW(FilePath(name).wstring().c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileIdentity> identity = IdentityOfHandle(handle);
  CloseHandle(handle);
  return identity;
}

std::optional<FileIdentity> IdentityOfDescriptor(int fd) {
  return IdentityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

int ProcessId() {
  return _getpid();
}
#else
std::optional<FileIdentity> IdentityOfStat(const struct stat& status) {
  if (!S_ISREG(status.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

std::optional<FileIdentity> IdentityOfName(const std::string& name) {
  struct stat status;
  if (stat(name.c_str(), &status) != 0) return std::nullopt;
  return IdentityOfStat(status);
}

std::optional<FileIdentity> IdentityOfDescriptor(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0) return std::nullopt;
  return IdentityOfStat(status);
}

int ProcessId() {
  return static_cast<int>(getpid());
}
#endif

std::string Lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether the directory's file names ignore case: a probe file created under a lowercase name
// is looked up under the uppercase one. A directory that cannot be written to counts as
// case-sensitive (writing the output there fails anyway).
bool NamesIgnoreCase(const std::filesystem::path& directory) {
  static std::atomic<unsigned> probeCounter{0};
  const std::string probe = ".xarphost-case-probe-" + std::to_string(ProcessId()) + "-" +
                            std::to_string(probeCounter.fetch_add(1));
  std::string upper = probe;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::filesystem::path lowerPath = directory / FilePath(probe);
  std::FILE* file = OpenFile(FileName(lowerPath), "wb");
  if (file == nullptr) return false;
  std::fclose(file);
  std::error_code error;
  const bool ignores = std::filesystem::exists(directory / FilePath(upper), error);
  std::filesystem::remove(lowerPath, error);
  return ignores;
}

// One file of the run: what the messages call it, whether the run writes it, the file it is
// (regular files that exist), its absolute name with the links of its folders resolved, and
// its folder and name for the comparison without case.
struct RunFile {
  std::string shown;
  bool written = false;
  bool loadedState = false;
  bool savedState = false;
  std::optional<FileIdentity> identity;
  std::string key;  // empty for a standard stream
  std::filesystem::path directory;
  std::string name;
};

RunFile Named(const std::string& path, const std::string& shown, bool written) {
  RunFile file;
  file.shown = shown;
  file.written = written;
  file.identity = IdentityOfName(path);
  std::error_code error;
  std::filesystem::path full = std::filesystem::weakly_canonical(FilePath(path), error);
  if (error) full = std::filesystem::absolute(FilePath(path), error).lexically_normal();
  file.key = FileName(full);
  file.directory = full.parent_path();
  file.name = FileName(full.filename());
  return file;
}

RunFile Standard(int fd, const std::string& shown, bool written) {
  RunFile file;
  file.shown = shown;
  file.written = written;
  file.identity = IdentityOfDescriptor(fd);
  return file;
}

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

[[noreturn]] void Refuse(const RunFile& a, const RunFile& b, const std::string& note) {
  if (a.written && b.written)
    throw std::runtime_error(a.shown + " and " + b.shown + " are one file" + note +
                             "; choose other names");
  const RunFile& written = a.written ? a : b;
  const RunFile& read = a.written ? b : a;
  throw std::runtime_error(written.shown + " is " + read.shown + note +
                           "; choose another name, the input is never overwritten");
}

bool Conflict(const RunFile& a, const RunFile& b) {
  if (!a.written && !b.written) return false;
  return !((a.loadedState && b.savedState) || (a.savedState && b.loadedState));
}

}  // namespace

void CheckOutputConflicts(const RunFileNames& files) {
  std::vector<RunFile> all;
  const bool batch = files.inputs.size() > 1;
  for (const std::string& input : files.inputs)
    all.push_back(input == "-" ? Standard(0, "standard input", false)
                               : Named(input, "the input file " + Quoted(input), false));
  if (!files.loadStatePath.empty()) {
    all.push_back(Named(files.loadStatePath,
                        "the state file " + Quoted(files.loadStatePath) + " of --load-state",
                        false));
    all.back().loadedState = true;
  }
  for (size_t i = 0; i < files.outputs.size(); ++i) {
    const std::string& output = files.outputs[i];
    const std::string of = batch ? " (of " + Quoted(files.inputs[i]) + ")" : "";
    all.push_back(output == "-" ? Standard(1, "standard output", true)
                                : Named(output, "the output " + Quoted(output) + of, true));
  }
  if (!files.jsonPath.empty())
    all.push_back(files.jsonPath == "-"
                      ? Standard(1, "standard output (the JSON summary)", true)
                      : Named(files.jsonPath, "the JSON summary " + Quoted(files.jsonPath), true));
  if (!files.saveStatePath.empty()) {
    all.push_back(Named(files.saveStatePath,
                        "the state file " + Quoted(files.saveStatePath) + " of --save-state",
                        true));
    all.back().savedState = true;
  }

  // The same file by identity or by name; then, among the files written, by name without case
  // where the folder ignores case.
  std::map<FileIdentity, size_t> byIdentity;
  std::map<std::string, size_t> byKey;
  std::map<std::string, size_t> byFoldedKey;
  std::map<std::filesystem::path, bool> ignoresCase;
  for (size_t i = 0; i < all.size(); ++i) {
    const RunFile& file = all[i];
    if (file.identity) {
      const auto [found, added] = byIdentity.emplace(*file.identity, i);
      if (!added && Conflict(all[found->second], file)) Refuse(all[found->second], file, "");
    }
    if (file.key.empty()) continue;
    const auto [found, added] = byKey.emplace(file.key, i);
    if (!added) {
      if (Conflict(all[found->second], file)) Refuse(all[found->second], file, "");
      continue;
    }
    if (!file.written) continue;
    // Folders that the run is yet to make (a mirrored tree under --out-dir) are named below the
    // nearest one that exists, whose way with case they take.
    std::filesystem::path existing = file.directory;
    std::string below = Lowercase(file.name);
    std::error_code missing;
    while (!existing.empty() && !std::filesystem::is_directory(existing, missing) &&
           existing.has_relative_path()) {
      below = Lowercase(FileName(existing.filename())) + "/" + below;
      existing = existing.parent_path();
    }
    const std::string folded = FileName(existing) + "/" + below;
    const auto [same, first] = byFoldedKey.emplace(folded, i);
    if (first) continue;
    auto cached = ignoresCase.find(existing);
    if (cached == ignoresCase.end())
      cached = ignoresCase.emplace(existing, NamesIgnoreCase(existing)).first;
    if (cached->second)
      Refuse(all[same->second], file,
             " (their names differ only in case, which this folder ignores)");
  }
}
