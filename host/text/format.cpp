// The host's formatter, shared by its message, log and string routines.
#include <charconv>
#include <cstring>

#include "zolhost.h"

namespace zolhost {

namespace {

// The hexadecimal digits of a value (no leading zeros; "0" for 0) at
// `text`; returns their count.
size_t hex_digits(uint32_t value, const char* digits, char* text) {
  // Eight digits hold any 32-bit value. They come out lowest first, so 0x1F is gathered as F, 1
  // and turned round below.
  char reversed[8];
  size_t n = 0;
  do {
    reversed[n++] = digits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (size_t i = 0; i < n; ++i) text[i] = reversed[n - 1 - i];
  return n;
}

// Out needs two appends, text with size and count with character, which std::string and AreaText
// both have. The arguments must match the conversions in order and type, as each is drawn from
// args unchecked.
template <typename Out>
void format_into(Out& out, const char* format, va_list args) {
  if (format == nullptr) return;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      // A run of literal characters goes in at once.
      const char* run = p;
      while (p[1] != '\0' && p[1] != '%') ++p;
      // p stands on the run's last character, so the loop's own step reaches the '%' or the end.
      out.append(run, static_cast<size_t>(p - run + 1));
      continue;
    }
    ++p;
    bool left = false;
    bool zero = false;
    // Flags may come in any order and repeat. With '-' the zero flag has no effect, since padding
    // on the right is always blanks.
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
      case 'X':
        size = hex_digits(va_arg(args, uint32_t), *p == 'X' ? "0123456789ABCDEF" : "0123456789abcdef", buf);
        break;
      case 'c':
        buf[0] = static_cast<char>(va_arg(args, int));
        size = 1;
        break;
      // A null string counts as empty but is still padded to the width.
      case 's': {
        const char* s = va_arg(args, const char*);
        if (s != nullptr) {
          text = s;
          size = std::strlen(s);
        }
        break;
      }
      case 't': {
        // Takes two arguments, the length and then the text, so the text needs no terminator. Both
        // are drawn even when nothing is written, which keeps later conversions in step.
        const int32_t n = va_arg(args, int32_t);
        const char* s = va_arg(args, const char*);
        if (s != nullptr && n > 0) {
          text = s;
          size = static_cast<size_t>(n);
        }
        break;
      }
      case 'z':
        // Draws no argument and skips the padding too, so a width given here is dropped.
        continue;  // a message level: writes nothing
      case '%':
        buf[0] = '%';
        size = 1;
        break;
      case '\0':
        // The format ended within a conversion; going on would step p past the terminator.
        return;
      default:
        // An unknown conversion is written out as it stands, without its flags, and draws no
        // argument.
        buf[0] = '%';
        buf[1] = *p;
        size = 2;
        break;
    }
    // For %06X and 0x1F the size is 2, so pad is 4 and the piece becomes 00001F. A piece wider
    // than the width is written whole.
    const size_t pad = static_cast<int>(size) < width ? static_cast<size_t>(width) - size : 0;
    if (!left && pad > 0) out.append(pad, zero ? '0' : ' ');
    out.append(text, size);
    if (left && pad > 0) out.append(pad, ' ');
  }
}

// Text into a caller's area of `room` bytes: what does not fit is dropped,
// `length` counts what was placed.
struct AreaText {
  char* area;
  size_t room;
  size_t length = 0;
  void append(const char* text, size_t size) {
    // length never passes room, so the unsigned difference cannot wrap; once the area is full,
    // further pieces add nothing.
    const size_t n = size < room - length ? size : room - length;
    for (size_t i = 0; i < n; ++i) area[length + i] = text[i];
    length += n;
  }
  void append(size_t count, char c) {
    const size_t n = count < room - length ? count : room - length;
    for (size_t i = 0; i < n; ++i) area[length + i] = c;
    length += n;
  }
};

}  // namespace

std::string host_format(const char* format, va_list args) {
  std::string out;
  format_into(out, format, args);
  return out;
}

size_t host_format_area(char* area, size_t room, const char* format, va_list args) {
  AreaText out{area, room};
  format_into(out, format, args);
  // No terminator is placed in the area: the returned count alone marks the end of the text.
  return out.length;
}

std::string host_format_args(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = host_format(format, args);
  va_end(args);
  return out;
}

}  // namespace zolhost
