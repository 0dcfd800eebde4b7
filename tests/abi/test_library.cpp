/*
 * Constructs the shared library object on the first call; later calls return it.
 */
#include "tests/abi/test_library.h"

const PluginLibrary& TestLibrary() {
  static const PluginLibrary library(DefaultPluginPath());
  return library;
}
