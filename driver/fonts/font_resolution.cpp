// Font resolution: typeface, attributes and font code of a font request.
#include "fonts/font_resolution.h"

#include <cstdlib>
#include <cstring>

#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "fonts/font_codes.h"
#include "fonts/font_names.h"
#include "fonts/font_record.h"
#include "registry/key_names.h"

namespace zolpdsvg {

using namespace zolhost;

// Turns a host font request into the registry typeface, attributes and font code that serve it.
// yugpgfd copies the request into the resolved descriptor, then takes one of two paths to a
// typeface name: the request's typeface through printer fonts and aliases, or its face name or
// family through the family table. Both leave the name in the resolution's typeface field, which
// typeface_attributes then opens to settle family, weight, style, character set and font code. A
// leading "<" in that field selects the engine's key over the printer's, so it must survive until
// then. Names travel as counted text without a NUL.
const FontGroup kSvgFontGroup = {3, "SVG"};
const FontGroup kFreetypeFontGroup = {8, "FREETYPE"};

namespace {

constexpr char kPrinterSetup[] = "PRINTER SETUP";
constexpr char kFamilyTable[] = "ADVANCED\\FONT FAMILIES";
constexpr char kEnginePrefix[] = "<ttf> ";
// Counts the five characters of "<ttf>" and the blank after it, but not the NUL.
constexpr int32_t kEnginePrefixLength = 6;

// Names of the standard families by family number (0: any other).
const char* const kStandardFamilies[11] = {"Courier",  "Times",   "Helvetica",           "Courier",
                                           "Symbol",   "AvantGardeGothic", "Bookman",   "NewCenturySchoolbook",
                                           "Palatino", "Chancery", "Dingbats"};

// Numbers outside 1 to 10 share entry 0, so 4 gives "Symbol" while 0, 11 and negative numbers give
// "Courier".
const char* standard_family(int32_t family) {
  return family >= 1 && family <= 10 ? kStandardFamilies[family] : kStandardFamilies[0];
}

// An indirect name resolved through the font-name key into `out`; a result
// that does not begin with "<" gets the engine prefix (an unresolved name
// stays as it was). A result too long for `out` with its prefix leaves the
// indirect name itself.
void resolve_entry(TaskEnvironment* env, const char* value, int32_t length, CountedName* out) {
  // A direct entry is copied as it stands, with no prefix added, so the table itself decides
  // whether it names an engine font.
  if (!indirect_name(value, length)) {
    set_counted_name(out, value, length);
    return;
  }
  char resolved[kFontNameRoom];
  std::memset(resolved, 0, sizeof resolved);
  // The length goes in as the room of the buffer and comes back as the length of the name.
  int16_t resolved_length = kFontNameRoom;
  getIndirectFontName(env, value, length, resolved, &resolved_length);
  // The leading "<" is what later sends the look-up to the engine's fonts, so a name that already
  // has it must not get a second prefix. For others the prefix takes 6 of the 256 bytes: "DejaVu
  // Sans" (11) becomes a name of 17, a name of 250 just fits, and one of 251 falls back to the
  // indirect name.
  if (resolved_length > 0 && resolved[0] == '<') {
    set_counted_name(out, resolved, resolved_length);
  } else if (kEnginePrefixLength + resolved_length <= 256) {
    std::memcpy(out->text, kEnginePrefix, kEnginePrefixLength);
    std::memcpy(out->text + kEnginePrefixLength, resolved, static_cast<size_t>(resolved_length));
    out->length = static_cast<int16_t>(kEnginePrefixLength + resolved_length);
  } else {
    set_counted_name(out, value, length);
  }
}

// Replaces a descriptor's face name by a copy of `length` bytes of `text`
// (none when the copy cannot be had).
void replace_face_name(PoolObject* pool, FontDescriptor* descriptor, const char* text, int32_t length) {
  // The old name is freed before the copy is made, so the text must not point into it. Callers
  // pass a local buffer or the resolution's own typeface.
  if (descriptor->face_name != nullptr) free_block(pool, const_cast<char*>(descriptor->face_name));
  descriptor->face_name = copy_name(pool, text, length);
}

// Drops an engine font's "<xxx>" prefix and the blanks after it from a
// face name, in place, when a name follows.
void drop_engine_prefix(FontDescriptor* descriptor) {
  // Writing through the const pointer is allowed because the descriptor holds its own pool copy,
  // never the request's string.
  auto* name = const_cast<char*>(descriptor->face_name);
  if (name == nullptr || name[0] != '<') return;
  char* close = std::strchr(name, '>');
  if (close == nullptr) return;
  const char* rest = close + 1;
  while (*rest == ' ') ++rest;
  // A name that is nothing but a prefix, such as "<ttf> ", is kept, so the face name does not
  // become empty.
  if (*rest == '\0') return;
  // Source and target overlap, hence memmove. For "<ttf> DejaVu Sans" it moves 12 bytes, the 11
  // characters and their NUL, to the front.
  std::memmove(name, rest, std::strlen(rest) + 1);
}

// The family-table path of a request without typeface: `typeface` gets
// the entry of the face name or of the standard family (else "Courier"),
// and the resolved face name follows it.
int32_t family_path(TaskEnvironment* env, const FontDescriptor* request, FontDescriptor* resolved,
                    FontResolution* resolution) {
  PoolObject* pool = env_pool(env);
  RegistryKey table = nullptr;
  int32_t status = open_printer_key(env, resolution->printer_name, kFamilyTable, nullptr, 0, 254, &table);
  if (status != 0) return status;
  char value[256];
  if (request->face_name != nullptr) {
    char face[256];
    const int32_t n = StripBlanks(request->face_name, -1, face);
    // A length of -1 stands both for a face name that is blank or too long and for one without a
    // table entry; either way the standard family is tried next.
    const int32_t length = n > 0 ? reg_text(env, table, face, n, value, 255) : -1;
    if (length >= 0) {
      resolve_entry(env, value, length, &resolution->typeface);
      yaaclos(env, table);
      // The face name becomes the squeezed name that was asked for, not the table's entry, which
      // is kept as the typeface.
      replace_face_name(pool, resolved, face, n);
      return kOk;
    }
  }
  int16_t length = 256;
  status = GetFontName(env, table, request->family, value, &length);
  yaaclos(env, table);
  if (status != 0) return status;
  set_counted_name(&resolution->typeface, value, length);
  // Here no face name led to an entry, so the typeface found doubles as the face name. It may
  // carry the engine prefix, which yugpgfd removes afterwards from the face name alone.
  replace_face_name(pool, resolved, resolution->typeface.text, resolution->typeface.length);
  return kOk;
}

// The typeface path: an indirect name resolved, normalised, then kept as a
// printer-resident font or replaced by its alias. A key the host could
// not open or read for want of memory answers that (kOutOfMemory), not a
// name the registry lacks.
int32_t typeface_path(TaskEnvironment* env, const FontDescriptor* request, FontResolution* resolution,
                      const FontGroup* group) {
  const char* name = request->typeface_name;
  const int32_t raw_length = wzstlen(name);
  // Declared outside the branch because the name may point into this buffer until it has been
  // normalised.
  char direct[kFontNameRoom];
  int32_t length = raw_length;
  if (indirect_name(name, raw_length)) {
    int16_t resolved_length = kFontNameRoom;
    std::memset(direct, 0, sizeof direct);
    getIndirectFontName(env, name, raw_length, direct, &resolved_length);
    name = direct;
    length = resolved_length;
  }
  char normal[256];
  const int32_t n = StripBlanks(name, length, normal);
  // The normalised name would exceed 256 bytes; the request is refused rather than looked up under
  // a cut name.
  if (n < 0) return kFontRequest;
  set_counted_name(&resolution->typeface, normal, n);

  RegistryKey key = nullptr;
  // Opened just to learn whether the printer has the font. The key is closed again at once, and
  // typeface_attributes opens the typeface anew by name.
  const int32_t resident = open_printer_key(env, resolution->printer_name, kPrinterFonts, normal, n, 254, &key);
  if (resident == kOutOfMemory) return resident;
  if (resident == 0) {
    yaaclos(env, key);
    return kOk;
  }
  RegistryKeyRequest alias{};
  set_counted_name(&alias.name, normal, n);
  set_counted_name(&alias.category, "FONTS", 5);
  // The caller's group comes first, so its alias wins over one of the same name in the FREETYPE
  // group.
  const FontGroup* groups[2] = {group, &kFreetypeFontGroup};
  for (const FontGroup* g : groups) {
    alias.subcategory = *g;
    AliasName found{};
    const int32_t aliased = RegAlias(env, &alias, &found);
    if (aliased == kOutOfMemory) return aliased;
    // An empty or oversized alias counts as none and the next group is tried. The first usable
    // alias ends the search and is not itself looked up as an alias; without one the normalised
    // name stays.
    if (aliased == 0 && found.length > 0 && found.length <= 256) {
      set_counted_name(&resolution->typeface, found.text, found.length);
      break;
    }
  }
  return kOk;
}

// Reads sub-key `i` of an open key: its name into `name` (length in
// `*length`, room 256) and its "ID". False when either cannot be read.
bool charset_entry(TaskEnvironment* env, RegistryKey sets, int32_t i, char* name, int32_t* length, int64_t* id) {
  *length = 256;
  if (yaaekey(env, sets, i, name, length, kRegistryEnumFlags, 0) != 0 || *length <= 0) return false;
  // Keeps later reads of the name within its 256 bytes should a greater length be reported.
  if (*length > 256) *length = 256;
  RegistryKey set = nullptr;
  if (reg_open_name(env, sets, name, *length, &set) != 0) return false;
  const bool read = reg_integer_value(env, set, "ID", 2, id);
  yaaclos(env, set);
  return read;
}

// The character set: the first sub-key whose "ID" is the request's (or
// any, for a request of 0); else the printer's default character set when
// a sub-key has that name; else the last "ID" read (43 when none).
void choose_charset(TaskEnvironment* env, RegistryKey sets, int32_t count, const FontDescriptor* request,
                    FontDescriptor* resolved, FontResolution* resolution) {
  // Stands if no sub-key gives a readable ID.
  resolved->charset_id = kNoCharset;
  char name[256];
  int32_t length = 0;
  for (int32_t i = 0; i < count; ++i) {
    int64_t id = 0;
    if (!charset_entry(env, sets, i, name, &length, &id)) continue;
    // Each readable set overwrites the one before, so after a loop without a match the last one
    // remains as the fallback. With IDs 1 and 2, a request for 2 returns at the second set, a
    // request for 0 at the first, and a request for 9 leaves 2 in place while the printer's
    // default is tried.
    set_counted_name(&resolution->charset_key, name, length);
    resolved->charset_id = static_cast<int32_t>(id);
    if (request->charset_id == 0 || request->charset_id == static_cast<int32_t>(id)) return;
  }
  // The printer's default character set, matched exactly.
  RegistryKey defaults = nullptr;
  // From here on, each early return keeps the fallback left by the loop above.
  if (open_printer_key(env, resolution->printer_name, kDefaultSettings, nullptr, 0, 255, &defaults) != 0) return;
  char wanted[256];
  const int32_t wanted_length = reg_text(env, defaults, "Font Character Set", 18, wanted, 256);
  yaaclos(env, defaults);
  if (wanted_length < 0) return;
  for (int32_t i = 0; i < count; ++i) {
    length = 256;
    if (yaaekey(env, sets, i, name, &length, kRegistryEnumFlags, 0) != 0) return;
    // Lengths are compared first, so memcmp runs over bytes that both names have.
    if (length != wanted_length || std::memcmp(name, wanted, static_cast<size_t>(length)) != 0) continue;
    RegistryKey set = nullptr;
    if (reg_open_name(env, sets, name, length, &set) != 0) return;
    int64_t id = 0;
    const bool read = reg_integer_value(env, set, "ID", 2, &id);
    yaaclos(env, set);
    if (!read) continue;
    // Key name and ID are replaced together, once the ID has been read, so the two describe the
    // same set.
    set_counted_name(&resolution->charset_key, name, length);
    resolved->charset_id = static_cast<int32_t>(id);
    return;
  }
}

// The attributes and the code of the typeface in `resolution->typeface`.
int32_t typeface_attributes(TaskEnvironment* env, const FontDescriptor* request, FontDescriptor* resolved,
                            FontResolution* resolution, int32_t orientation, const FontGroup* group) {
  const CountedName& typeface = resolution->typeface;
  RegistryKey key = nullptr;
  // The first character of the typeface decides where to look: "<ttf> DejaVu Sans" goes to the
  // engine's fonts, "Courier" to the printer's.
  int32_t status = open_typeface_key(env, resolution->printer_name, typeface.text, typeface.length,
                                     typeface.length > 0 && typeface.text[0] == '<', group, &key);
  if (status != 0) return status;

  RegistryKey attributes = nullptr;
  status = yaaopen(env, key, "ATTRIBUTES", 10, &attributes);
  if (status != 0) {
    yaaclos(env, key);
    return status;
  }
  const int64_t kind = reg_integer(env, attributes, "Type", 0);
  const int32_t format_length = reg_text(env, attributes, "Format", 6, resolution->format.text, 32);
  // A negative result, meaning no format, is stored as length 0.
  resolution->format.length = static_cast<int16_t>(format_length > 0 ? format_length : 0);
  int64_t family = 0;
  // Without a readable "Family" the number copied from the request stays.
  if (reg_integer_value(env, attributes, "Family", 6, &family)) resolved->family = static_cast<int32_t>(family);
  yaaclos(env, attributes);

  // Both statuses are ignored on purpose of the defaults: the descriptor already holds the
  // request's weight and style, which remain when a sub-key is absent or empty.
  yugpgetfattr(env, key, "WEIGHTS", 7, request->weight, &resolved->weight);
  yugpgetfattr(env, key, "STYLES", 6, request->style, &resolved->style);

  RegistryKey sets = nullptr;
  resolved->charset_id = kNoCharset;
  status = yaaopen(env, key, "CHARACTER SETS", 14, &sets);
  if (status != 0) {
    yaaclos(env, key);
    return status;
  }
  RegistryKeyInfo figures;
  status = reg_figures(env, sets, &figures);
  if (status == 0) {
    choose_charset(env, sets, figures.subkey_count, request, resolved, resolution);
    // The selection is handed the resolved descriptor, not the request, so weight, style and
    // character set must be settled before this call.
    status = SelectFontCode(env, key, resolved, orientation, kind, &resolution->font_code);
  }
  yaaclos(env, sets);
  yaaclos(env, key);
  return status;
}

}  // namespace

void set_counted_name(CountedName* name, const char* text, int32_t length) {
  // Longer text is cut to 256 bytes without notice, so callers that must not accept a cut name
  // check the length first. Length 0 never touches the text pointer, and no NUL is written.
  if (length < 0) length = 0;
  if (length > 256) length = 256;
  if (length > 0) std::memmove(name->text, text, static_cast<size_t>(length));
  name->length = static_cast<int16_t>(length);
}

int32_t open_printer_key(TaskEnvironment* env, const CountedName& printer, const char* middle, const char* name,
                         int32_t name_length, int32_t room, RegistryKey* key) {
  const PathPiece pieces[4] = {{kPrinters, reg_length(kPrinters), false},
                               {printer.text, printer.length, true},
                               {middle, reg_length(middle), false},
                               {name, name_length, true}};
  // Without a name the fourth piece is left out by the count, and the path ends at the middle
  // part.
  return reg_open_path(env, nullptr, pieces, name != nullptr ? 4 : 3, room, key);
}

int32_t open_typeface_key(TaskEnvironment* env, const CountedName& printer, const char* name, int32_t length,
                          bool engine_font, const FontGroup* group, RegistryKey* key) {
  RegistryKeyRequest open{};
  if (engine_font) {
    set_counted_name(&open.path, kFreetype, reg_length(kFreetype));
  } else {
    const PathPiece pieces[3] = {{kPrinters, reg_length(kPrinters), false},
                                 {printer.text, printer.length, true},
                                 {kPrinterSetup, reg_length(kPrinterSetup), false}};
    const int32_t joined = reg_join(open.path.text, 256, pieces, 3);
    // A printer path that cannot be joined within the 256 bytes is reported as a key that does not
    // exist.
    if (joined <= 0) return kRegistryNotFound;
    open.path.length = static_cast<int16_t>(joined);
  }
  // Checked before the copy, which would otherwise shorten the name and could open a different
  // typeface.
  if (length < 0 || length > 256) return kRegistryNotFound;
  set_counted_name(&open.name, name, length);
  set_counted_name(&open.category, "FONTS", 5);
  open.subcategory = *group;
  const int32_t status = RegKeyOpen(env, &open, key);
  // Positive statuses count as success; negative ones are passed on as failures.
  return status < 0 ? status : kOk;
}

int32_t StripBlanks(const char* name, int32_t length, char* out) {
  if (length < 0) length = wzstlen(name);
  int32_t n = 0;
  bool blank = false;
  for (int32_t i = 0; i < length; ++i) {
    if (name[i] == ' ') {
      // A blank is merely remembered, and written when another character follows, which drops
      // trailing blanks. While nothing has been written it is not remembered either, which drops
      // leading ones. "  Times   New " thus becomes "Times New" with length 9, and a name of
      // blanks gives 0.
      blank = n > 0;
      continue;
    }
    if (blank) {
      if (n >= 256) return -1;
      out[n++] = ' ';
      blank = false;
    }
    if (n >= 256) return -1;
    out[n++] = name[i];
  }
  return n;
}

int32_t yugpgetfattr(TaskEnvironment* env, RegistryKey parent, const char* path, int32_t length, int32_t target,
                     int32_t* out) {
  RegistryKey key = nullptr;
  int32_t status = yaaopen(env, parent, path, length, &key);
  if (status != 0) return status;
  RegistryKeyInfo figures;
  status = reg_figures(env, key, &figures);
  if (status != 0) {
    yaaclos(env, key);
    return status;
  }
  bool found = false;
  int64_t best_distance = 0;
  for (int32_t i = 0; i < figures.value_count; ++i) {
    char name[255];
    // Name and value lengths are set anew for each value, since the read takes them by address and
    // may change them.
    int32_t name_length = sizeof name;
    int32_t type = 0;
    int64_t value = 0;
    int32_t value_length = 8;
    // A value that cannot be read is passed over.
    status = yaaeval(env, key, i, name, &name_length, &type, &value, &value_length, kRegistryEnumFlags, 0);
    if (status != 0) continue;
    // The subtraction is done in 64 bits, so extreme 32-bit values cannot overflow it.
    const int64_t distance = std::llabs(static_cast<int64_t>(static_cast<int32_t>(value)) - target);
    // The strict comparison keeps the earlier of two equals: for a target of 550 with 400 listed
    // before 700, both are 150 away and 400 stays.
    if (!found || distance < best_distance) {
      found = true;
      best_distance = distance;
      *out = static_cast<int32_t>(value);
    }
  }
  yaaclos(env, key);
  return status;
}

int32_t GetFontName(TaskEnvironment* env, RegistryKey table, int32_t family, char* out, int16_t* out_length) {
  char value[256];
  const char* name = standard_family(family);
  int32_t length = reg_text(env, table, name, reg_length(name), value, 255);
  // A family missing from the table borrows the table's "Courier" entry; the look-up fails when
  // that is missing too.
  if (length < 0) length = reg_text(env, table, "Courier", 7, value, 255);
  if (length < 0) return kRegistryNotFound;
  CountedName resolved{};
  resolve_entry(env, value, length, &resolved);
  const int32_t room = *out_length > 0 ? *out_length : 0;
  // A name longer than the caller's room is cut to it, and the stored length is the number of
  // bytes copied, with no NUL after them.
  const int32_t n = resolved.length < room ? resolved.length : room;
  std::memcpy(out, resolved.text, static_cast<size_t>(n));
  *out_length = static_cast<int16_t>(n);
  return kOk;
}

int32_t yugpgfd(TaskEnvironment* env, const FontDescriptor* request, FontDescriptor* resolved,
                FontResolution* resolution, int32_t orientation, const FontGroup* group) {
  PoolObject* pool = env_pool(env);
  // Freed before the structure copy below overwrites the pointer. The request must therefore not
  // share its face name with the resolved descriptor.
  if (resolved->face_name != nullptr) free_block(pool, const_cast<char*>(resolved->face_name));
  // These two pointers are saved across the structure copy and put back, so the resolved
  // descriptor keeps its own names instead of taking over the request's.
  const char* extra_name = resolved->extra_name;
  const char* typeface_name = resolved->typeface_name;
  *resolved = *request;
  resolved->extra_name = extra_name;
  resolved->typeface_name = typeface_name;
  // Clears the pointer copied from the request, which would otherwise be freed later as if this
  // descriptor owned it.
  resolved->face_name = nullptr;
  if (request->face_name != nullptr) resolved->face_name = copy_name(pool, request->face_name, wzstlen(request->face_name));

  const int32_t status = request->typeface_name != nullptr ? typeface_path(env, request, resolution, group)
                                                           : family_path(env, request, resolved, resolution);
  if (status != 0) return status;
  // Changes the face name only; the typeface in the resolution keeps its "<" for the next call to
  // test.
  drop_engine_prefix(resolved);
  return typeface_attributes(env, request, resolved, resolution, orientation, group);
}

}  // namespace zolpdsvg
