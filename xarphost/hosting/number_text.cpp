/*
 * Both parsers refuse leading white space themselves, because strtoll and strtod would skip it,
 * and write value only on success.
 */
#include "xarphost/hosting/number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

bool ParseInteger(const std::string& text, int32_t& value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  // The range test is needed beside errno: 2147483648 fits long long but not int32_t.
  if (errno != 0 || *end != '\0' || parsed < std::numeric_limits<int32_t>::min() ||
      parsed > std::numeric_limits<int32_t>::max())
    return false;
  value = static_cast<int32_t>(parsed);
  return true;
}

bool ParseFinite(const std::string& text, double& value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  // Overflowing text such as 1e999 becomes infinity and is refused here.
  if (*end != '\0' || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}
