// Wildcards in file arguments. A POSIX shell expands them before the program starts; the
// Windows command interpreter passes them on as typed, so there the program expands them
// itself, as a user of `xarphost.exe process *.wav --out-dir out` expects.
#pragma once

#include <string>
#include <vector>

// On Windows: each argument with '*' or '?' in its last part replaced by the names that match
// it in its folder (sorted; "." and ".." never); std::invalid_argument when none match (no
// Windows file name holds either character). Elsewhere the arguments as they are.
std::vector<std::string> ExpandWildcards(const std::vector<std::string>& arguments);
