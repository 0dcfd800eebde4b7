#include "xarphost/file_safety/native_file.h"

#if defined(_WIN32)
#include "xarphost/file_safety/windows_api.h"
// After windows.h, which it needs.
#include <shellapi.h>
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
