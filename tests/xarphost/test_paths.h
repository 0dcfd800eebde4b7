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
// Runs command (UTF-8 text) in the system's shell, as std::system does, with the wide-character
// call on Windows so that names beyond the narrow code page arrive whole. Returns the exit code,
// or 128 + the signal's number for a program that a signal ended (as the shell reports it).
int RunShellCommand(const std::string& command);
