// Held messages (wrmksub, wrholds) and the catalogued message texts of the
// host's catalogs 2 (files) and 756 (font engine) through ypmrstr.
#include <ft2build.h>
#include FT_MODULE_ERRORS_H

#include <cstdarg>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "host_transcoders.h"
#include "routine_guard.h"
#include "zolhost.h"

namespace zolhost {

namespace {

// The font engine's error texts, by error code, from the engine's own list.
struct EngineError {
  int code;
  const char* text;
};
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
const EngineError kEngineErrors[] =
#include FT_ERRORS_H

// The engine's modules, in the order of their error bytes (0x00, 0x01, ...).
constexpr const char* kEngineModules[] = {
    "base",           "autofitter",   "BDF",       "Bzip2",      "cache",     "CFF",
    "CID",            "Gzip",         "LZW",       "OpenType validation",   "PCF",
    "PFR",            "PS auxiliary", "PS hinter", "PS names",   "raster",    "SFNT",
    "smooth raster",  "TrueType",     "Type 1",    "Type 42",    "Windows FON/FNT",
    "GX validation",  "signed distance field raster"};

struct FileText {
  int32_t number;
  const char* text;
};
constexpr FileText kFileTexts[] = {
    {2, "ERROR: The file %s could not be read."},
    {6, "ERROR: The file %s does not exist."},
    {25, "ERROR: Access to the file %s is denied."},
    {29, "ERROR: The file %s is in use."},
};

// The text of a catalogued message; "%s" stands for its argument.
std::string catalog_text(int32_t catalog, int32_t number) {
  if (catalog == 2) {
    for (const FileText& row : kFileTexts)
      if (row.number == number) return row.text;
  } else if (catalog == 756) {
    if (number >= 256 && number % 256 == 0) {
      const size_t module = static_cast<size_t>(number / 256 - 1);
      if (module == 0) return "ERROR: The font engine routine %s failed: ";
      if (module < sizeof kEngineModules / sizeof kEngineModules[0])
        return std::string("ERROR: The font engine routine %s failed in its ") + kEngineModules[module] + " module: ";
    }
    for (const EngineError& row : kEngineErrors)
      if (row.text != nullptr && row.code == number && number > 0) return std::string(row.text) + ".";
  }
  return "NOTE: message " + std::to_string(catalog) + "-" + std::to_string(number) + ".";
}

struct HeldMessageObject {
  std::string text;
};

struct HeldMessages {
  std::set<HeldMessageObject*> made;
  ~HeldMessages() {
    for (HeldMessageObject* m : made) delete m;
  }
};

HeldMessages& held(Host& host) { return host.state<HeldMessages>(); }

}  // namespace

int64_t unissued_message_count(Host& host) { return static_cast<int64_t>(held(host).made.size()); }

namespace svc {

// Formats message `number` of a catalog into the buffer (at most
// `capacity` bytes; a NUL follows when room is left) and returns the bytes
// placed. With a length cell, the next argument is the message's text
// argument of that many bytes, put in place of "%s". A "..." tail: it asks
// itself whether it is served, under the guard (routine_guard.h).
int32_t ypmrstr(TaskEnvironment* /*task*/, char* buffer, int32_t capacity, int32_t catalog, int32_t number,
                int32_t* length, ...) {
  const char* text = nullptr;
  if (length != nullptr) {
    va_list args;
    va_start(args, length);
    text = va_arg(args, const char*);
    va_end(args);
  }
  return guarded<int32_t, true>("ypmrstr", [&]() -> int32_t {
    if (Host::refusal("ypmrstr") != kOk) return 0;
    std::string argument;
    if (text != nullptr && *length > 0) argument.assign(text, static_cast<size_t>(*length));
    std::string message = catalog_text(catalog, number);
    const size_t at = message.find("%s");
    if (at != std::string::npos) message.replace(at, 2, argument);
    if (buffer == nullptr || capacity <= 0) return 0;
    const int32_t n =
        static_cast<int32_t>(message.size()) < capacity ? static_cast<int32_t>(message.size()) : capacity;
    std::memcpy(buffer, message.data(), static_cast<size_t>(n));
    if (n < capacity) buffer[n] = '\0';
    return n;
  });
}

// A message object holding `length` bytes of text.
void* wrmksub(int32_t /*kind*/, const char* text, int32_t length) {
  auto* message = new HeldMessageObject;
  if (text != nullptr && length > 0) message->text.assign(text, static_cast<size_t>(length));
  held(Host::current()).made.insert(message);
  return message;
}

// Issues a message object with its severity and releases it.
int32_t wrholds(int32_t severity, void* message) {
  HeldMessages& all = held(Host::current());
  auto* m = static_cast<HeldMessageObject*>(message);
  if (all.made.erase(m) == 0) return kNotProvided;
  Host::current().add_message(kHeldMessage, severity, m->text);
  delete m;
  return kOk;
}

}  // namespace svc

}  // namespace zolhost
