/*
 * Expands wildcards in arguments on Windows and returns them unchanged elsewhere. There, an
 * argument with a wildcard in its last part goes to Matches, and the sorted names take its place,
 * so the order of the arguments is kept.
 */
#include "xarphost/cli/wildcards.h"

#if defined(_WIN32)
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "xarphost/file_safety/native_file.h"
#include "xarphost/file_safety/windows_api.h"

namespace {

std::vector<std::string> Matches(const std::string& pattern) {
  const std::filesystem::path path = FilePath(pattern);
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(path.wstring().c_str(), &found);
  // No search handle was opened, so there is none to close.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // The search reports bare names, so the pattern's folder is put back in front. Matching
    // folders are returned too.
    names.push_back(FileName(path.parent_path() / std::filesystem::path(name)));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& arguments) {
  std::vector<std::string> expanded;
  for (const std::string& argument : arguments) {
    // Windows accepts both separators.
    const size_t last = argument.find_last_of("/\\");
    const std::string lastPart = last == std::string::npos ? argument : argument.substr(last + 1);
    if (lastPart.find_first_of("*?") == std::string::npos) {
      expanded.push_back(argument);
      continue;
    }
    const std::vector<std::string> names = Matches(argument);
    if (names.empty()) throw std::invalid_argument("no file matches '" + argument + "'");
    expanded.insert(expanded.end(), names.begin(), names.end());
  }
  return expanded;
}

#else

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& arguments) {
  return arguments;
}

#endif
