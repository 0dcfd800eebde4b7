#include "tests/xarphost/test_paths.h"

#include <filesystem>

#include "xarphost/plugin_library.h"

std::string BuildDirectory() {
  return std::filesystem::path(DefaultPluginPath()).parent_path().string();
}

std::string BuiltFile(const std::string& name) {
  return (std::filesystem::path(BuildDirectory()) / name).string();
}

std::string ScratchDirectory(const std::string& name) {
  const std::filesystem::path path =
      std::filesystem::path(BuildDirectory()) / "xarphost_test_scratch" / name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path.string();
}

std::string XarphostProgram() {
#if defined(_WIN32)
  return BuiltFile("xarphost.exe");
#else
  return BuiltFile("xarphost");
#endif
}

std::string Quoted(const std::string& text) {
  return "\"" + std::filesystem::path(text).make_preferred().string() + "\"";
}
