// The host's transcoders between text encodings (wztxtri, wztxtrt, wztxsam)
// and its one-call conversions (wztxcod, wzsxcvt), and the encodings a user
// names or a text's byte-order mark does (host_encodings.h).
#include <cstdarg>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "host_transcoders.h"
#include "routine_guard.h"
#include "zolhost.h"

namespace zolhost {

namespace {

struct Transcoder {
  Converter converter;  // first word: the routine
  int32_t from;
  int32_t to;
};

struct Transcoders {
  std::set<Transcoder*> live;
  int64_t failure = 0;
  bool inject = false;       // the next conversion's answer is injected
  int32_t injected_status = 0;
  int64_t injected_produced = -1;
  ~Transcoders() {
    for (Transcoder* t : live) delete t;
  }
};

Transcoders& transcoders(Host& host) { return host.state<Transcoders>(); }

bool known(int32_t encoding) {
  return encoding == kEncodingUtf8 || encoding == kEncodingEngineUnits || encoding == kEncodingLatin1 ||
         encoding == kEncodingWindows1252 || encoding == kEncodingSymbol;
}

// Windows-1252's characters at 0x80-0x9F; 0 where the code page has none.
constexpr uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The Windows-1252 byte of a character, or -1.
int windows1252_byte(uint32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i)
    if (kWindows1252High[i] != 0 && kWindows1252High[i] == c) return 0x80 + i;
  return -1;
}

// Reads the next character of `text` from `*at`; false at an invalid
// sequence (at the end of the text too, for a cut one).
bool decode(int32_t encoding, const uint8_t* text, int32_t length, int32_t* at, uint32_t* character) {
  const uint8_t lead = text[*at];
  if (encoding == kEncodingEngineUnits) {
    if (*at + 2 > length) return false;
    uint16_t unit;
    std::memcpy(&unit, text + *at, 2);
    *character = unit;
    *at += 2;
    return true;
  }
  if (encoding == kEncodingWindows1252 && lead >= 0x80 && lead <= 0x9F) {
    if (kWindows1252High[lead - 0x80] == 0) return false;
    *character = kWindows1252High[lead - 0x80];
    *at += 1;
    return true;
  }
  if (encoding != kEncodingUtf8 || lead < 0x80) {
    *character = lead;
    *at += 1;
    return true;
  }
  const int n = utf8_character(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)),
                               static_cast<size_t>(*at), character);
  if (n == 0) return false;
  *at += n;
  return true;
}

// The bytes of one character in the target encoding; sets `substituted`
// when the target cannot hold it.
std::string encode(int32_t encoding, uint32_t c, bool* substituted) {
  std::string out;
  if (encoding == kEncodingEngineUnits) {
    if (c > 0xFFFF) {
      c = 0xFFFD;
      *substituted = true;
    }
    const auto unit = static_cast<uint16_t>(c);
    out.assign(reinterpret_cast<const char*>(&unit), 2);
  } else if (encoding == kEncodingUtf8) {
    append_utf8(&out, c);
  } else if (encoding == kEncodingWindows1252) {
    int b = windows1252_byte(c);
    if (b < 0) {
      b = '?';
      *substituted = true;
    }
    out.push_back(static_cast<char>(b));
  } else {
    if (c > 0xFF) {
      c = '?';
      *substituted = true;
    }
    out.push_back(static_cast<char>(c));
  }
  return out;
}

// Converts `length` bytes from one encoding into another: `*room` bytes of
// room on entry, the bytes produced on return; a status as a transcoder's.
int32_t convert(int32_t from, int32_t to, const uint8_t* text, int32_t length, uint8_t* output, int64_t* room) {
  const int64_t capacity = *room;
  int64_t produced = 0;
  bool substituted = false;
  int32_t status = 0;
  int32_t at = 0;
  while (at < length) {
    uint32_t c = 0;
    if (!decode(from, text, length, &at, &c)) {
      status = kTranscodeInvalidInput;
      break;
    }
    const std::string bytes = encode(to, c, &substituted);
    if (produced + static_cast<int64_t>(bytes.size()) > capacity) {
      status = kTranscodeNoRoom;
      break;
    }
    std::memcpy(output + produced, bytes.data(), bytes.size());
    produced += static_cast<int64_t>(bytes.size());
  }
  *room = produced;
  if (status == 0 && substituted) status = kTranscodeSubstituted;
  return status;
}

int32_t transcode(Converter* self, const uint8_t* text, int32_t length, uint8_t* output, int64_t* room) {
  if (const int32_t refused = Host::refusal("a transcoder's routine")) return refused;
  if (room == nullptr) return kTranscodeBadObject;
  auto* t = reinterpret_cast<Transcoder*>(self);
  Transcoders& all = transcoders(Host::current());
  if (all.live.count(t) == 0) return kTranscodeBadObject;
  const int64_t capacity = *room;
  const int32_t status = convert(t->from, t->to, text, length, output, room);
  if (!all.inject) return status;
  all.inject = false;
  if (all.injected_produced >= 0) *room = all.injected_produced < capacity ? all.injected_produced : capacity;
  return all.injected_status;
}

// A name reduced to its letters and digits, upper case.
std::string name_key(const std::string& name) {
  std::string key;
  for (const char ch : name) {
    if (ch == ' ' || ch == '-' || ch == '_') continue;
    key.push_back(static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch));
  }
  return key;
}

}  // namespace

int64_t open_transcoder_count(Host& host) { return static_cast<int64_t>(transcoders(host).live.size()); }
void fail_transcoder_creation(Host& host, int64_t nth) { transcoders(host).failure = nth; }

void inject_transcoder_answer(Host& host, int32_t status, int64_t produced) {
  Transcoders& all = transcoders(host);
  all.inject = true;
  all.injected_status = status;
  all.injected_produced = produced;
}

int32_t encoding_by_name(const std::string& name) {
  const std::string key = name_key(name);
  if (key == "UTF8") return kEncodingUtf8;
  if (key == "LATIN1" || key == "ISO88591") return kEncodingLatin1;
  if (key == "WINDOWS1252" || key == "CP1252") return kEncodingWindows1252;
  return 0;
}

const char* wide_encoding(std::string_view text) {
  static constexpr struct {
    std::string_view mark;
    const char* name;
  } kWideMarks[] = {{std::string_view("\xFF\xFE\0\0", 4), "UTF-32LE"},
                    {std::string_view("\0\0\xFE\xFF", 4), "UTF-32BE"},
                    {"\xFF\xFE", "UTF-16LE"},
                    {"\xFE\xFF", "UTF-16BE"}};
  for (const auto& wide : kWideMarks)
    if (text.substr(0, wide.mark.size()) == wide.mark) return wide.name;
  return nullptr;
}

namespace svc {

// Makes a transcoder between two encodings into the slot (null when the
// host has none for the pair). The attributes are accepted as they come.
// A "..." tail: it asks itself whether it is served, under the guard
// (routine_guard.h).
int32_t wztxtri(TaskEnvironment* /*task*/, Converter** converter, int32_t from_encoding, int32_t to_encoding,
                const int32_t* /*attributes*/, ...) {
  return guarded<int32_t>("wztxtri", [&]() -> int32_t {
    if (const int32_t refused = Host::refusal("wztxtri")) return refused;
    if (converter == nullptr) return kTranscoderUnavailable;
    *converter = nullptr;
    Transcoders& all = transcoders(Host::current());
    if (all.failure > 0 && --all.failure == 0) return kTranscoderUnavailable;
    if (!known(from_encoding) || !known(to_encoding)) return kTranscoderUnavailable;
    auto made = std::make_unique<Transcoder>(Transcoder{{&Guarded<"a transcoder", &transcode>::call}, from_encoding,
                                                        to_encoding});
    all.live.insert(made.get());
    *converter = &made.release()->converter;
    return kOk;
  });
}

// Ends a transcoder; one that is not live is refused.
int32_t wztxtrt(Converter* converter) {
  Transcoders& all = transcoders(Host::current());
  auto* t = reinterpret_cast<Transcoder*>(converter);
  if (all.live.erase(t) == 0) return kTranscodeBadObject;
  delete t;
  return kOk;
}

// 1 when both identifiers name the same encoding, else 0.
int32_t wztxsam(int32_t first_encoding, int32_t second_encoding) {
  return first_encoding == second_encoding ? 1 : 0;
}

// Converts text from `source_encoding` into the encoding that follows the
// count (the tail's first value): `*count` bytes of room on entry, the
// bytes produced on return (what came before a failure). 0, a warning
// (characters replaced), or a failure as a transcoder's; an encoding the
// host does not know answers kTranscoderUnavailable with nothing produced.
// A "..." tail: it asks itself whether it is served, under the guard
// (routine_guard.h; a failure there produced nothing).
int32_t wztxcod(const char* source, int32_t length, int32_t source_encoding, char* output, int32_t* count, ...) {
  va_list tail;
  va_start(tail, count);
  const int32_t target = va_arg(tail, int32_t);
  va_end(tail);
  const int32_t room_in = count != nullptr ? *count : 0;
  const int32_t status = guarded<int32_t>("wztxcod", [&]() -> int32_t {
    if (const int32_t refused = Host::refusal("wztxcod")) {
      if (count != nullptr) *count = 0;
      return refused;
    }
    if (count == nullptr) return kTranscodeNoRoom;
    if (!known(source_encoding) || !known(target) || length < 0 || (length > 0 && source == nullptr)) {
      *count = 0;
      return kTranscoderUnavailable;
    }
    int64_t room = room_in > 0 ? room_in : 0;
    const int32_t converted = convert(source_encoding, target, reinterpret_cast<const uint8_t*>(source), length,
                                      reinterpret_cast<uint8_t*>(output), &room);
    *count = static_cast<int32_t>(room);
    return converted;
  });
  if ((status == kOutOfMemory || status == kHostFault) && count != nullptr) *count = 0;
  return status;
}

// Converts the session's text into `encoding`, at most `capacity` bytes.
// Returns the bytes produced; a text whose conversion does not fit is cut
// after the last whole character that does. A text that cannot be
// converted (an invalid or cut byte sequence, an unknown encoding) answers
// a negative status, and nothing counts as produced.
int32_t wzsxcvt(const char* source, int32_t length, char* output, int32_t capacity, int32_t /*a*/, int32_t encoding,
                int32_t /*b*/) {
  const int32_t session = Host::current().anchor()->encodings->session_encoding;
  int32_t count = capacity;
  const int32_t status = wztxcod(source, length, session, output, &count, encoding, 0);
  if (failed(status) && status != kTranscodeNoRoom) return status;
  return count;
}

}  // namespace svc

}  // namespace zolhost
