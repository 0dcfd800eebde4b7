// The loader's errors name the file and what is missing; a good library resolves all three.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "tests/xarphost/test_paths.h"
#include "xarphost/hosting/plugin_library.h"

using ::testing::HasSubstr;

namespace {

// Returns the message of the exception that the constructor throws, or an empty string when the
// library loads, which then fails the HasSubstr checks of the callers.
std::string LoadError(const std::string& path) {
  try {
    PluginLibrary library(path);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

#if defined(_WIN32)
const char kPartialPlugin[] = "xarphost_partial_plugin.dll";
#else
// A library that can be loaded but has no UnLoadEffect, so the failure comes from resolving the
// exports and not from opening the file.
const char kPartialPlugin[] = "xarphost_partial_plugin.so";
#endif

}  // namespace

TEST(PluginLibrary, ResolvesTheThreeExportsOfTheEffectLibrary) {
  const PluginLibrary library(DefaultPluginPath());
  EXPECT_EQ(DefaultPluginPath(), library.path());
  EXPECT_NE(nullptr, library.defProps);
  EXPECT_NE(nullptr, library.loadEffect);
  EXPECT_NE(nullptr, library.unloadEffect);
}

TEST(PluginLibrary, AMissingFileIsNamed) {
  const std::string path = BuiltFile("no-such-library.so");
  const std::string error = LoadError(path);
  EXPECT_THAT(error, HasSubstr(path));
  EXPECT_THAT(error, HasSubstr("cannot load"));
}

TEST(PluginLibrary, AFileThatIsNoLibraryIsNamed) {
  const std::string path = ScratchDirectory("loader") + "/notes.txt";
  // The temporary stream closes at the end of this statement, so the text is written out before
  // the loader opens the file.
  std::ofstream(path) << "not a library\n";
  const std::string error = LoadError(path);
  EXPECT_THAT(error, HasSubstr(path));
  EXPECT_THAT(error, HasSubstr("cannot load"));
}

TEST(PluginLibrary, ALibraryWithoutAnExportNamesTheExport) {
  const std::string path = BuiltFile(kPartialPlugin);
  const std::string error = LoadError(path);
  EXPECT_THAT(error, HasSubstr(path));
  // The message must name the export that is absent, as the path alone would not tell this case
  // from a failed load.
  EXPECT_THAT(error, HasSubstr("no export UnLoadEffect"));
}
