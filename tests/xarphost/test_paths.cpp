/*
 * Derives the tests' paths from the directory of the default plugin path, and runs commands there
 * through the system's shell. Program and scratch paths all go through BuildDirectory(), so a
 * changed build layout is followed in one place.
 */
#include "tests/xarphost/test_paths.h"

#include <cstdlib>
#include <filesystem>

#include "xarphost/file_safety/native_file.h"
#include "xarphost/hosting/plugin_library.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

std::string BuildDirectory() {
  return std::filesystem::path(DefaultPluginPath()).parent_path().string();
}

std::string BuiltFile(const std::string& name) {
  return (std::filesystem::path(BuildDirectory()) / name).string();
}

std::string ScratchDirectory(const std::string& name) {
  const std::filesystem::path path =
      std::filesystem::path(BuildDirectory()) / "xarphost_test_scratch" / name;
  // Clearing first gives a fresh start after an aborted run, but two tests using the same name at
  // once would delete each other's files.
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
  // Only separators are adapted to the platform; a double quote inside text is not escaped.
  return "\"" + FileName(FilePath(text).make_preferred()) + "\"";
}

int RunShellCommand(const std::string& command) {
#if defined(_WIN32)
  return _wsystem(FilePath(command).wstring().c_str());
#else
  // This is a wait status, not an exit code, hence the decoding: signal 11 gives 139, and a status
  // that is neither an exit nor a signal gives -1.
  const int status = std::system(command.c_str());
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}
