// Text converters of the substitute host, for tests and tools.
//
// A converter is an object whose first word is its routine (see
// host/records.h). The identity converter copies its source within the room
// it is given. A recording converter does the same through an optional
// transform of the whole text, and remembers every text it was given, so a
// test can tell which converter a piece passed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/records.h"

namespace zolhost {

// Copies the source, at most the room given; the bytes produced go back
// through the length.
Converter* identity_converter();

class RecordingConverter {
 public:
  using Transform = std::function<std::string(const std::string&)>;
  // No transform: the identity.
  explicit RecordingConverter(Transform transform = {});
  RecordingConverter(const RecordingConverter&) = delete;
  RecordingConverter& operator=(const RecordingConverter&) = delete;

  Converter* get() { return &object_.base; }
  // Every source text in the order of the calls.
  const std::vector<std::string>& seen() const { return seen_; }
  // The source texts joined.
  std::string joined() const;
  void clear() { seen_.clear(); }

 private:
  struct Object {
    Converter base;
    RecordingConverter* owner;
  };
  static int32_t convert(Converter* self, const uint8_t* source, int32_t length, uint8_t* destination,
                         int64_t* room);
  Object object_;
  Transform transform_;
  std::vector<std::string> seen_;
};

// Transforms for recording converters.
std::string upper_case(const std::string& text);
// Each ASCII digit d becomes the letter 'a' + d (so converted digits show).
std::string letters_for_digits(const std::string& text);

}  // namespace zolhost
