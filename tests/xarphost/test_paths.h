// Where the xarphost tests find the programs and libraries built beside them.
#pragma once

#include <string>

// The directory of the running test program (the build's program directory).
std::string BuildDirectory();
// A path in BuildDirectory().
std::string BuiltFile(const std::string& name);
// A fresh scratch directory for one test, removed by the caller when it likes.
std::string ScratchDirectory(const std::string& name);
