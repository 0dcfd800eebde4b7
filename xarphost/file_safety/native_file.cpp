// 64-bit file positions on 32-bit Linux builds too.
#define _FILE_OFFSET_BITS 64
#include "xarphost/file_safety/native_file.h"

#if defined(_WIN32)
#include <io.h>

#include "xarphost/file_safety/windows_api.h"
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#endif

std::filesystem::path FilePath(const std::string& name) {
  return std::filesystem::u8path(name);
}

std::string FileName(const std::filesystem::path& path) {
  return path.u8string();
}

std::FILE* OpenFile(const std::string& name, const char* mode) {
#if defined(_WIN32)
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(FilePath(name).wstring().c_str(), wideMode.c_str());
#else
  return std::fopen(name.c_str(), mode);
#endif
}

int64_t FileTell(std::FILE* file) {
#if defined(_WIN32)
  return _ftelli64(file);
#else
  return static_cast<int64_t>(ftello(file));
#endif
}

bool FileSeek(std::FILE* file, int64_t offset, int origin) {
#if defined(_WIN32)
  return _fseeki64(file, offset, origin) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), origin) == 0;
#endif
}

bool CanRewrite(std::FILE* file) {
#if defined(_WIN32)
  // A redirection's appending (>>) moves the handle to the file's end rather than setting an
  // append mode on it, so a disk file's bytes can be written over from its position on.
  return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) == FILE_TYPE_DISK;
#else
  struct stat status;
  const int flags = fcntl(fileno(file), F_GETFL);
  return fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && flags != -1 &&
         (flags & O_APPEND) == 0;
#endif
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
#if defined(_WIN32)
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr && count == argc) {
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
      arguments.push_back(FileName(std::filesystem::path(std::wstring(wide[i]))));
    LocalFree(wide);
    return arguments;
  }
  if (wide != nullptr) LocalFree(wide);
#endif
  return std::vector<std::string>(argv, argv + argc);
}
