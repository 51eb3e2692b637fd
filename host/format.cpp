// The host's formatter, shared by its message, log and string routines.
#include <cstdio>
#include <cstring>

#include "zolhost.h"

namespace zolhost {

std::string host_format(const char* format, va_list args) {
  std::string out;
  if (format == nullptr) return out;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out.push_back(*p);
      continue;
    }
    ++p;
    bool left = false;
    bool zero = false;
    for (;; ++p) {
      if (*p == '-') left = true;
      else if (*p == '0') zero = true;
      else break;
    }
    int width = 0;
    while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    std::string piece;
    char buf[32];
    switch (*p) {
      case 'i':
      case 'd':
        std::snprintf(buf, sizeof buf, "%d", va_arg(args, int32_t));
        piece = buf;
        break;
      case 'u':
        std::snprintf(buf, sizeof buf, "%u", va_arg(args, uint32_t));
        piece = buf;
        break;
      case 'x':
        std::snprintf(buf, sizeof buf, "%x", va_arg(args, uint32_t));
        piece = buf;
        break;
      case 'X':
        std::snprintf(buf, sizeof buf, "%X", va_arg(args, uint32_t));
        piece = buf;
        break;
      case 'c':
        piece.push_back(static_cast<char>(va_arg(args, int)));
        break;
      case 's': {
        const char* s = va_arg(args, const char*);
        piece = s != nullptr ? s : "";
        break;
      }
      case 't': {
        const int32_t n = va_arg(args, int32_t);
        const char* s = va_arg(args, const char*);
        if (s != nullptr && n > 0) piece.assign(s, static_cast<size_t>(n));
        break;
      }
      case 'z':
        continue;  // a message level: writes nothing
      case '%':
        piece = "%";
        break;
      case '\0':
        return out;
      default:
        piece.push_back('%');
        piece.push_back(*p);
        break;
    }
    if (static_cast<int>(piece.size()) < width) {
      const std::string pad(static_cast<size_t>(width) - piece.size(), zero && !left ? '0' : ' ');
      piece = left ? piece + pad : pad + piece;
    }
    out += piece;
  }
  return out;
}

std::string host_format_args(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = host_format(format, args);
  va_end(args);
  return out;
}

}  // namespace zolhost
