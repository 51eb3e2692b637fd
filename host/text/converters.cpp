// Text converters of the substitute host.
#include "converters.h"

#include <cstring>

#include "routine_guard.h"

namespace zolhost {

namespace {

// Places a converted text within the room; the length becomes the bytes placed.
void place(const std::string& text, uint8_t* destination, int64_t* room) {
  int64_t n = static_cast<int64_t>(text.size());
  // A zero or negative room places nothing and goes back as 0. Five bytes into a room of 3 place 3
  // and report 3, so the cut itself is not told.
  if (n > *room) n = *room > 0 ? *room : 0;
  if (n > 0) std::memcpy(destination, text.data(), static_cast<size_t>(n));
  *room = n;
}

std::string source_text(const uint8_t* source, int32_t length) {
  // A zero or negative length gives an empty text without reading the source.
  return length > 0 ? std::string(reinterpret_cast<const char*>(source), static_cast<size_t>(length)) : std::string();
}

int32_t copy_routine(Converter* /*self*/, const uint8_t* source, int32_t length, uint8_t* destination,
                     int64_t* room) {
  place(source_text(source, length), destination, room);
  return 0;
}

Converter g_identity{&Guarded<"the identity converter", &copy_routine>::call};

}  // namespace

Converter* identity_converter() { return &g_identity; }

RecordingConverter::RecordingConverter(Transform transform)
    : object_{Converter{&Guarded<"a recording converter", &RecordingConverter::convert>::call}, this},
      transform_(std::move(transform)) {}

int32_t RecordingConverter::convert(Converter* self, const uint8_t* source, int32_t length, uint8_t* destination,
                                    int64_t* room) {
  // The routine is handed only the Converter. As base is the first member of Object, both have one
  // address, and the owner is read from beside it; base must stay first.
  RecordingConverter* owner = reinterpret_cast<Object*>(self)->owner;
  const std::string text = source_text(source, length);
  // Kept before the transform and the cut, so seen() holds the whole source even when the room is
  // too small.
  owner->seen_.push_back(text);
  place(owner->transform_ ? owner->transform_(text) : text, destination, room);
  return 0;
}

std::string RecordingConverter::joined() const {
  std::string all;
  for (const std::string& text : seen_) all += text;
  return all;
}

std::string upper_case(const std::string& text) {
  std::string out = text;
  // Only ASCII letters change: 'a' (97) less 32 is 'A' (65).
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string letters_for_digits(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= '0' && c <= '9') c = static_cast<char>('a' + (c - '0'));
  return out;
}

}  // namespace zolhost
