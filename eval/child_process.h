// Runs a helper program of the evaluation without a shell (the arguments go to it as they are),
// its standard input from /dev/null and its messages to a file, and measures its processor time.
#pragma once

#include <string>
#include <vector>

// arguments[0] is the program's path. Returns the child's user and system time in seconds.
// Throws std::runtime_error with the child's messages when it cannot start or does not exit 0.
double RunProgram(const std::vector<std::string>& arguments, const std::string& messagesPath);

// The whole text of a file ("" when it cannot be read).
std::string ReadText(const std::string& path);
