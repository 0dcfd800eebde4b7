// Strict parsing of numbers typed on the command line: the whole text must be the number.
#pragma once

#include <cstdint>
#include <string>

// A decimal integer within the range of int32_t.
bool ParseInteger(const std::string& text, int32_t& value);
// A finite decimal floating-point number.
bool ParseFinite(const std::string& text, double& value);
