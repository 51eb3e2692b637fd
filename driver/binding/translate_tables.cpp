// Translate tables in the host's catalogs and through the host's tables.
#include "binding/translate_tables.h"

#include <cstring>

#include "binding/host_calls.h"
#include "binding/text_helpers.h"
#include "host/characters.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr int32_t kNameRoom = sizeof(CatalogName::text);
// The longest record a translate-table member is opened to take.
constexpr int16_t kTranslateRecordLimit = 512;

// Names tried when a member is missing.
struct AlternateName {
  const char* missing;
  const char* instead;
};
constexpr AlternateName kAlternateNames[] = {
    {"NORWEGIA", "DANISH"},
    {"FINNISH", "SWEDISH"},
};

// Both names a request can carry pass through here: the caller's, and the substitute zgettab puts
// in after a failed open. A negative length becomes 0 and a long one is cut to the field, so the
// copy stays inside request->name.
void set_request_name(CatalogOpenRequest* request, const char* name, int32_t length) {
  if (length < 0) length = 0;
  if (length > kNameRoom) length = kNameRoom;  // the name field's room
  // The whole field is cleared because the same request is filled twice when a substitute is
  // tried. Without this, "DANISH" written over "NORWEGIA" would leave "DANISHIA" in the field,
  // with only name_length telling the two apart.
  std::memset(request->name, 0, sizeof request->name);
  std::memcpy(request->name, name, static_cast<size_t>(length));
  request->name_length = static_cast<int16_t>(length);
}

// Starts from an all-zero request, so a field a caller does not set afterwards, such as
// record_limit when reading, is zero. The name is taken as given; zgettab upper-cases it
// afterwards, while zputtab does not.
void open_request(CatalogOpenRequest* request, const CatalogName* name, int32_t access) {
  std::memset(request, 0, sizeof *request);
  set_request_name(request, name->text, name->length);
  std::memcpy(request->type, kTranslateTableType, sizeof request->type);
  request->access = access;
}

// The blanks that pad the field are not part of the member name: "DANISH  " gives length 6, and a
// field of blanks gives length 0. All 8 bytes of name8 must be readable.
CatalogName name_of_field(const char* name8) {
  CatalogName name{};
  name.length = static_cast<int16_t>(wzstrip(name8, 8));
  std::memcpy(name.text, name8, static_cast<size_t>(name.length));
  return name;
}

// Reads the member's next record into `buffer` (256 bytes).
int32_t read_table(void* handle, uint8_t* buffer, int16_t* tag) {
  CatalogRecordRequest request{};
  request.buffer = buffer;
  request.length = kTranslateTableSize;  // the room at the buffer
  const int32_t status = xhoread(handle, static_cast<void*>(&request));
  // The tag is handed back whatever the status is, so a caller must test the status before relying
  // on it, as zgettab does.
  if (tag != nullptr) *tag = request.tag;
  return status;
}

int32_t write_table(void* handle, const uint8_t* table, int16_t tag) {
  CatalogRecordRequest request{};
  // The request has one buffer field for reading and writing, and it is not const, hence the cast
  // on a table that is only the source of the record.
  request.buffer = const_cast<uint8_t*>(table);
  request.length = kTranslateTableSize;
  request.tag = tag;
  return xhowrit(handle, static_cast<void*>(&request));
}

}  // namespace

int32_t zgettab(const CatalogName* name, uint8_t* table1, uint8_t* table2) {
  if (table1 == nullptr && table2 == nullptr) return 0;
  CatalogOpenRequest request;
  open_request(&request, name, kCatalogRead);
  // Upper-casing happens before the open and before the comparison with kAlternateNames, whose
  // entries are in upper case, so "finnish" also finds its substitute.
  wzstrup(request.name, static_cast<int32_t>(request.name_length));
  void* handle = nullptr;
  int32_t status = xhoopen(0, static_cast<void*>(&request), &handle);
  if (status < 0) {
    // Only a missing member leads to a second attempt; any other failure goes back with the host's
    // full status.
    if (catalog_status(status) != kMemberNotFound) return status;
    const AlternateName* alternate = nullptr;
    for (const AlternateName& a : kAlternateNames) {
      const int32_t n = wzstlen(a.missing);
      // Lengths are compared first, so a longer name that merely begins with "FINNISH" gets no
      // substitute.
      if (request.name_length == n && std::memcmp(request.name, a.missing, static_cast<size_t>(n)) == 0) alternate = &a;
    }
    if (alternate == nullptr) return status;
    request.reference = 0;
    set_request_name(&request, alternate->instead, wzstlen(alternate->instead));
    status = xhoopen(0, static_cast<void*>(&request), &handle);
    if (status < 0) return status;
  }

  // Which table the first record holds is known only from its tag, after reading. It therefore
  // goes into a local buffer, and table1 stays untouched when the read fails or the record turns
  // out to be the second table.
  uint8_t first[kTranslateTableSize] = {};
  int16_t tag = 0;
  status = read_table(handle, first, &tag);
  if (catalog_status(status) == kMemberEnd) {
    xhoclos(handle, 0);
    return kEmptyMember;
  }
  if (status != 0) {
    xhoclos(handle, 0);
    return status;
  }
  // A member that starts with its second table has nothing for table1. That is a result of its own
  // only if table1 was asked for; a caller wanting just table2 gets 0.
  if (tag == kSecondTableTag) {
    xhoclos(handle, 0);
    if (table2 != nullptr) std::memcpy(table2, first, sizeof first);
    return table1 != nullptr ? kOnlySecondTable : 0;
  }
  if (table1 != nullptr) std::memcpy(table1, first, sizeof first);
  if (table2 == nullptr) {
    xhoclos(handle, 0);
    return 0;
  }
  // The second record is read straight into the caller's table2 and its tag is not looked at. By
  // now table1 is already filled, so it stays valid even when this read returns kMemberEnd.
  status = read_table(handle, table2, nullptr);
  xhoclos(handle, 0);
  return catalog_status(status) == kMemberEnd ? kMemberEnd : status;
}

int32_t zgetttb(const char* name8, uint8_t* table1, uint8_t* table2) {
  const CatalogName name = name_of_field(name8);
  return zgettab(&name, table1, table2);
}

int32_t zputtab(const CatalogName* name, const uint8_t* table1, const uint8_t* table2) {
  CatalogOpenRequest request;
  open_request(&request, name, kCatalogWrite);
  request.record_limit = kTranslateRecordLimit;
  void* handle = nullptr;
  int32_t status = xhoopen(0, static_cast<void*>(&request), &handle);
  if (status < 0) return status;
  // The order matters to zgettab: if the record tagged as second came first, the reader would stop
  // there and never reach the first table.
  if (table1 != nullptr) status = write_table(handle, table1, kFirstTableTag);
  if (status == 0 && table2 != nullptr) status = write_table(handle, table2, kSecondTableTag);
  // Closing writes the member: a member that was not written is a failure.
  const int32_t closed = xhoclos(handle, 0);
  // An earlier write failure takes precedence over the closing status, so the caller learns the
  // first cause.
  if (status == 0 && closed < 0) status = closed;
  return status;
}

int32_t zputttb(const char* name8, const uint8_t* table1, const uint8_t* table2) {
  const CatalogName name = name_of_field(name8);
  return zputtab(&name, table1, table2);
}

int32_t wztxxlt(int32_t kind, const char* in, char* out, int32_t length) {
  if (kind < 0 || kind > 4) return kBadTranslateKind;
  HostAnchor* host = gcb_anchor();
  // The host's array is entered two places on: kind 0 uses entry 2 and kind 4 uses entry 6.
  const uint8_t* table = host->translation_tables != nullptr ? host->translation_tables[kind + 2] : nullptr;
  if (table == nullptr) return kBadTranslateKind;
  // Tested after the table lookup, so an unusable kind is reported even for an empty text.
  if (length <= 0) return 0;
  const SessionTextSettings* settings =
      host->conversion_settings != nullptr ? host->conversion_settings->text_settings : nullptr;
  // Bytes are taken as unsigned because they index a 256-entry table; 0xC1 must select entry 193,
  // not a negative index.
  const auto* source = reinterpret_cast<const uint8_t*>(in);
  auto* target = reinterpret_cast<uint8_t*>(out);

  // Only kind 2 takes this path, and only after the table test above, though the table itself is
  // not used. The text is moved first because wzsxupr works in place on `out`.
  if (settings != nullptr && settings->encoding == kEncodingUtf8 && kind == 2) {
    std::memmove(out, in, static_cast<size_t>(length));
    wzsxupr(out, length);
    return 0;
  }
  if (settings != nullptr && (settings->flags & 0xFF) != 0) {
    // Only single-byte characters are translated; the host measures them.
    CharacterWalker walker{};
    walker.length = static_cast<int16_t>(length);
    walker.walk_length = static_cast<int16_t>(length);
    walker.text = source;
    wzsxoff(static_cast<void*>(&walker), 0);
    for (int32_t i = 0; i < length; ++i) {
      if (walker.walk_length != 0 && i <= walker.walk_length) {
        // A measurement the walker already holds for this offset is reused; otherwise the host is
        // asked again.
        const int32_t bytes = walker.last_offset == i && walker.last_length != 0
                                  ? walker.last_length
                                  : wzsxoff(static_cast<void*>(&walker), i);
        // A byte belonging to a longer character is copied unchanged, since a table entry has
        // meaning only for a complete one-byte character.
        target[i] = bytes == 1 ? table[source[i]] : source[i];
      } else {
        target[i] = source[i];
      }
    }
    return 0;
  }
  for (int32_t i = 0; i < length; ++i) target[i] = table[source[i]];
  return 0;
}

}  // namespace zolpdsvg
