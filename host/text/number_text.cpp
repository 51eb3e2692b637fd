// The host's reading of a number written as text (wzrlchr).
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "zolhost.h"

namespace zolhost {

namespace svc {

// Reads a decimal number (sign, digits, fraction, exponent) from `length`
// bytes of text, blanks before and after it allowed. 0 with the value and
// the characters used; kNotProvided, with nothing stored, when the text is
// no number (or out of the range of a double).
int32_t wzrlchr(const char* text, int32_t length, int32_t /*flag*/, int32_t* used, double* value) {
  if (text == nullptr || length <= 0 || value == nullptr) return kNotProvided;
  const std::string copy(text, static_cast<size_t>(length));
  size_t start = copy.find_first_not_of(' ');
  if (start == std::string::npos) return kNotProvided;
  // Decimal notation only (no hexadecimal, infinities or NaNs).
  if (copy.find_first_not_of("+-.0123456789eE ", start) != std::string::npos) return kNotProvided;
  char* end = nullptr;
  errno = 0;
  const double read = std::strtod(copy.c_str() + start, &end);
  const size_t stop = static_cast<size_t>(end - copy.c_str());
  if (stop == start || errno == ERANGE || !std::isfinite(read)) return kNotProvided;
  if (copy.find_first_not_of(' ', stop) != std::string::npos) return kNotProvided;
  *value = read;
  if (used != nullptr) *used = static_cast<int32_t>(stop);
  return kOk;
}

}  // namespace svc

}  // namespace zolhost
