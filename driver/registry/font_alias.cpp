// The font engine's key names.
#include "registry/font_alias.h"

#include <cstring>

#include "binding/host_calls.h"

namespace zolpdsvg {

using namespace zolhost;

// Row order is search order: yugftalias stops at the first code whose key opens, so a face present
// as both ttf and at1 gives the ttf key.
const FontFormat yugftalias_format[9] = {
    {8, "truetype", "ttf"}, {5, "type1", "at1"}, {6, "type42", "t42"},
    {8, "winfonts", "fon"}, {3, "cff", "cff"},   {5, "t1cid", "cid"},
    {3, "pcf", "pcf"},      {3, "pfr", "pfr"},   {3, "bdf", "bdf"},
};

namespace {

constexpr char kFonts[] = "CORE\\PRINTING\\FREETYPE\\FONTS";
// The longest key name: a source of 256 characters behind the 6 of "<ttf> ".
constexpr int32_t kNameRoom = 262;

void copy_name(const char* text, int32_t length, AliasName* destination) {
  if (length < 0) length = 0;
  if (length > kNameRoom) length = kNameRoom;
  std::memmove(destination->text, text, static_cast<size_t>(length));
  destination->length = static_cast<int16_t>(length);
  // The NUL lies behind length, so at the full 262 characters it takes the 263rd byte.
  destination->text[length] = '\0';
}

// The key is opened only to learn whether it exists and is closed at once; the status is the
// answer.
int32_t open_font_key(TaskEnvironment* task, RegistryKey fonts, const AliasName& name) {
  RegistryKey key = nullptr;
  const PathPiece piece{name.text, name.length, true};
  const int32_t status = reg_open_path(task, fonts, &piece, 1, kNameRoom, &key);
  if (status == 0) yaaclos(task, key);
  return status;
}

}  // namespace

int32_t yugftalias(TaskEnvironment* task, CountedName* source, AliasName* destination) {
  int32_t length = source->length < 0 ? 0 : (source->length > 256 ? 256 : source->length);
  RegistryKey fonts = nullptr;
  int32_t status = yaaopen(task, nullptr, kFonts, static_cast<int32_t>(sizeof kFonts - 1), &fonts);
  if (status != 0) {
    copy_name(source->text, length, destination);
    return status;
  }
  if (length > 0 && source->text[0] == '<') {
    const void* close = std::memchr(source->text, '>', static_cast<size_t>(length));
    if (close != nullptr) {
      const auto at = static_cast<int32_t>(static_cast<const char*>(close) - source->text) + 1;
      if (at < length && source->text[at] != ' ') {
        // Shifts the name right by one for the blank: "<ttf>Arial" has at 5, moves 5 characters
        // and grows from 10 to 11. At the full 256 the last character is dropped and the length
        // stays.
        const int32_t moved = (length < 256 ? length : 255) - at;
        std::memmove(source->text + at + 1, source->text + at, static_cast<size_t>(moved));
        source->text[at] = ' ';
        if (length < 256) ++length;
        source->length = static_cast<int16_t>(length);
      }
    }
    copy_name(source->text, length, destination);
    status = open_font_key(task, fonts, *destination);
  } else {
    for (const FontFormat& format : yugftalias_format) {
      char name[kNameRoom];
      int32_t n = 0;
      name[n++] = '<';
      std::memcpy(name + n, format.code, 3);
      n += 3;
      name[n++] = '>';
      name[n++] = ' ';
      const int32_t take = length < kNameRoom - n ? length : kNameRoom - n;
      std::memcpy(name + n, source->text, static_cast<size_t>(take));
      copy_name(name, n + take, destination);
      status = open_font_key(task, fonts, *destination);
      // A key the host could not open for want of memory ends the search.
      if (status == 0 || status == kOutOfMemory) break;
    }
    // Each try overwrote destination, so after a failed search the plain source is put back.
    if (status != 0) copy_name(source->text, length, destination);
  }
  yaaclos(task, fonts);
  return status;
}

}  // namespace zolpdsvg
