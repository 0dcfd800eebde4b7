// Where the xarphost tests find the programs and libraries built beside them.
#pragma once

#include <string>

// The directory of the running test program (the build's program directory).
std::string BuildDirectory();
// A path in BuildDirectory().
std::string BuiltFile(const std::string& name);
// A fresh scratch directory for one test, removed by the caller when it likes.
std::string ScratchDirectory(const std::string& name);
// The xarphost program beside the test program.
std::string XarphostProgram();
// text in double quotes, which mean the same to the POSIX shell and to the Windows command
// interpreter for the plain paths of these tests.
std::string Quoted(const std::string& text);
