#include "xarphost/file_safety/output_target.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "xarphost/file_safety/native_file.h"

namespace {

// As many links as the system itself follows (Linux's limit) before it gives up.
constexpr int kMaxLinks = 40;

// The end of the chain of symbolic links that starts at name, each link read relative to its
// own folder; the end need not exist.
std::string EndOfLinks(const std::string& name) {
  std::filesystem::path path = FilePath(name);
  for (int links = 0; links <= kMaxLinks; ++links) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)))
      return FileName(path);
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return FileName(path);
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  throw std::runtime_error("cannot write '" + name + "': too many levels of symbolic links");
}

}  // namespace

OutputTarget ResolveOutputTarget(const std::string& name) {
  // The system's own view through the links first: it also knows the links of /proc and
  // /dev/fd, which name open pipes and devices rather than paths.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(FilePath(name), error);
  if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
      !std::filesystem::is_directory(status))
    return OutputTarget{name, true};
  return OutputTarget{EndOfLinks(name), false};
}
