// The host's text formatters, upper-casing and number digits.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "routine_guard.h"
#include "zolhost.h"

namespace zolhost {

namespace {

// Copies a formatted text into a caller's area: a capacity C >= 0 takes at
// most C bytes (a NUL follows when room is left); C < 0 is the NUL-terminated
// form with room for -C - 1 characters. Returns the characters placed.
int32_t place(const std::string& text, char* buffer, int32_t capacity) {
  if (buffer == nullptr) return 0;
  const bool terminated = capacity < 0;
  const int32_t room = terminated ? -capacity - 1 : capacity;
  int32_t n = static_cast<int32_t>(text.size());
  if (n > room) n = room;
  if (n > 0) std::memcpy(buffer, text.data(), static_cast<size_t>(n));
  if (terminated || n < room) buffer[n] = '\0';
  return n;
}

// Formats straight into a caller's area, as `place` would copy the text.
int32_t place_format(char* buffer, int32_t capacity, const char* format, va_list args) {
  if (buffer == nullptr) return 0;
  const bool terminated = capacity < 0;
  const int32_t room = terminated ? -(capacity + 1) : capacity;
  const auto n = static_cast<int32_t>(host_format_area(buffer, static_cast<size_t>(room), format, args));
  if (terminated || n < room) buffer[n] = '\0';
  return n;
}

}  // namespace

namespace svc {

// Puts `file_name` in place of every "%s" of the text; every other byte,
// "%" included, is copied as it stands.
int32_t ypslstr(TaskEnvironment* /*task*/, char* destination, int32_t capacity, const char* text, int32_t length,
                const char* file_name) {
  if (destination == nullptr || capacity <= 0 || text == nullptr || length <= 0) return 0;
  const size_t name_length = file_name != nullptr ? std::strlen(file_name) : 0;
  std::string out;
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] == '%' && i + 1 < length && text[i + 1] == 's') {
      out.append(file_name != nullptr ? file_name : "", name_length);
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return place(out, destination, capacity);
}

// The two formatters have a "..." tail: each asks itself whether it is
// served, under the guard (routine_guard.h).
int32_t ypsstr(char* buffer, int32_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t placed = guarded<int32_t, true>("ypsstr", [&] {
    return Host::refusal("ypsstr") != kOk ? 0 : place_format(buffer, capacity, format, args);
  });
  va_end(args);
  return placed;
}

int32_t ypsnstr(TaskEnvironment* /*task*/, char* buffer, int32_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t placed = guarded<int32_t, true>("ypsnstr", [&] {
    return Host::refusal("ypsnstr") != kOk ? 0 : place_format(buffer, capacity, format, args);
  });
  va_end(args);
  return placed;
}

int32_t wzstrup(char* text, int32_t length) {
  if (text == nullptr) return 0;
  for (int32_t i = 0; i < length; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 32);
  return 0;
}

// The digits of the integer part of a value that is not negative.
int32_t wzfmif(double value, char* digits) {
  if (digits == nullptr) return 0;
  char text[400];
  const double whole = std::isfinite(value) && value > 0 ? std::floor(value) : 0.0;
  const int n = std::snprintf(text, sizeof text, "%.0f", whole);
  std::memcpy(digits, text, static_cast<size_t>(n));
  return n;
}

// The fraction of a value that is not negative, rounded half up to
// `decimals` digits and kept below 1 (0.999 with 2 decimals gives "99", so
// no carry into the integer part is lost), trailing zeros dropped; `count`
// 0 when no digit is left.
int32_t wzfmff(double value, int32_t decimals, int32_t* count, char* digits) {
  if (count == nullptr) return 0;
  *count = 0;
  if (digits == nullptr || decimals <= 0 || !std::isfinite(value)) return 0;
  if (decimals > 15) decimals = 15;
  const double magnitude = std::fabs(value);
  const double fraction = magnitude - std::floor(magnitude);
  const double scale = std::pow(10.0, decimals);
  double scaled = std::floor(fraction * scale + 0.5);
  if (scaled >= scale) scaled = scale - 1;
  char text[32];
  std::snprintf(text, sizeof text, "%0*.0f", static_cast<int>(decimals), scaled);
  int32_t n = decimals;
  while (n > 0 && text[n - 1] == '0') --n;
  std::memcpy(digits, text, static_cast<size_t>(n));
  *count = n;
  return 0;
}

}  // namespace svc

}  // namespace zolhost
