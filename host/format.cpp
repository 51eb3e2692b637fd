// The host's formatter, shared by its message, log and string routines.
#include <charconv>
#include <cstring>

#include "zolhost.h"

namespace zolhost {

// Expands a printf-like format into a string, taking each argument from the va_list in the order
// its conversion appears. Literal runs are copied whole; a conversion reads its flags and width,
// then picks a piece of text that is padded and appended in one shared tail. host_format_args
// wraps this for callers with plain variadic arguments. A null format gives an empty string and
// reads no argument.
std::string host_format(const char* format, va_list args) {
  std::string out;
  if (format == nullptr) return out;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      // A run of literal characters goes in at once.
      const char* run = p;
      while (p[1] != '\0' && p[1] != '%') ++p;
      // p stops on the run's last character, so the loop's own ++p lands on the '%' or the end:
      // "ab%d" appends 2 bytes.
      out.append(run, static_cast<size_t>(p - run + 1));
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
    // The piece: `size` bytes at `text`.
    char buf[32];
    const char* text = buf;
    size_t size = 0;
    switch (*p) {
      case 'i':
      case 'd':
        size = static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, va_arg(args, int32_t)).ptr - buf);
        break;
      case 'u':
        size = static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, va_arg(args, uint32_t)).ptr - buf);
        break;
      case 'x':
        size = static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, va_arg(args, uint32_t), 16).ptr - buf);
        break;
      case 'X':
        size = static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, va_arg(args, uint32_t), 16).ptr - buf);
        for (size_t i = 0; i < size; ++i)
          if (buf[i] >= 'a' && buf[i] <= 'f') buf[i] = static_cast<char>(buf[i] - 'a' + 'A');
        break;
      case 'c':
        buf[0] = static_cast<char>(va_arg(args, int));
        size = 1;
        break;
      case 's': {
        const char* s = va_arg(args, const char*);
        // A null string leaves size at 0, so a width still yields its padding.
        if (s != nullptr) {
          text = s;
          size = std::strlen(s);
        }
        break;
      }
      case 't': {
        // The length comes before the pointer, so the text needs no terminating NUL.
        const int32_t n = va_arg(args, int32_t);
        const char* s = va_arg(args, const char*);
        if (s != nullptr && n > 0) {
          text = s;
          size = static_cast<size_t>(n);
        }
        break;
      }
      case 'z':
        // Takes no argument and skips the padding below.
        continue;  // a message level: writes nothing
      case '%':
        buf[0] = '%';
        size = 1;
        break;
      case '\0':
        // Returning here keeps the loop's ++p from stepping past the terminator when the format
        // ends inside a conversion.
        return out;
      default:
        // An unknown conversion is echoed without taking an argument: "%q" gives "%q".
        buf[0] = '%';
        buf[1] = *p;
        size = 2;
        break;
    }
    const size_t pad = static_cast<int>(size) < width ? static_cast<size_t>(width) - size : 0;
    // With 42, "%5d" has pad 3 and gives three blanks then 42, while "%05d" gives 00042; left
    // alignment fills with blanks even when '0' was given.
    if (!left && pad > 0) out.append(pad, zero ? '0' : ' ');
    out.append(text, size);
    if (left && pad > 0) out.append(pad, ' ');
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
