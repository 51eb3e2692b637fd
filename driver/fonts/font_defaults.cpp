// The printer's default font settings, the default font description, a
// typeface's format and the font embedding keyword.
#include "fonts/font_defaults.h"

#include <cstring>
#include <initializer_list>

#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "binding/text_helpers.h"
#include "fonts/font_names.h"
#include "fonts/font_record.h"
#include "host/print_options.h"
#include "host/settings.h"
#include "registry/keywords.h"
#include "registry/key_names.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr char kDefaultWord[] = "Default";
// Tells the query that the item's answer is text; the size item made below uses the same type, but
// with no buffer.
constexpr int32_t kTextItem = 1;
constexpr int32_t kNameRoom = 256;

// A text item of the printing-option query, with `name` as its buffer.
PrintOptionItem text_item(int16_t code, CountedName* name) {
  // Value-initialised, so the fields not set here reach the host as zero. The text_length field
  // works both ways: it offers the room on the way in and carries the host's answer on the way
  // out.
  PrintOptionItem item{};
  item.code = code;
  item.value_type = kTextItem;
  item.value.text_length = kNameRoom;
  item.text = name != nullptr ? name->text : nullptr;
  return item;
}

// The length the host gave a text item, held to the name's room.
int16_t item_length(const PrintOptionItem& item) {
  // A negative answer counts as empty and a longer one is cut to the room: -5 gives 0 and 300
  // gives 256. The result therefore also fits the 16-bit length.
  const int32_t n = item.value.text_length;
  return static_cast<int16_t>(n < 0 ? 0 : n > kNameRoom ? kNameRoom : n);
}

bool same_name_ignoring_case(const char* a, int32_t a_length, const char* b, int32_t b_length) {
  // Unequal lengths decide the answer first, so the comparison never runs past the shorter name.
  return a_length == b_length && wzbcup(a, b, a_length) == 0;
}

// A typeface resolved as a name the registry can look up: the value of an
// indirect name (the name itself when the value is missing or too long;
// nothing when the font-name key cannot be opened), else the typeface.
void resolve_typeface(TaskEnvironment* task, const CountedName& typeface, CountedName* resolved) {
  std::memset(resolved, 0, sizeof *resolved);
  // Passed in as the room and overwritten with the length of the resolved name.
  int16_t length = kNameRoom;
  getIndirectFontName(task, typeface.text, typeface.length, resolved->text, &length);
  resolved->length = length;
}

// Whether an open succeeded; the key it opened is closed again. (The key
// is read after the open's status is known.)
bool key_exists(TaskEnvironment* task, int32_t status, const RegistryKey* key) {
  // Callers write the open as an argument beside the key, and C++ does not fix the order in which
  // arguments are evaluated. Taking the key by pointer makes the value read here the one that the
  // open stored.
  if (status != 0) return false;
  yaaclos(task, *key);
  return true;
}

// Whether `name` is a printer-resident font of `printer`.
bool printer_font(TaskEnvironment* task, const CountedName& printer, const CountedName& name, int32_t room) {
  RegistryKey key = nullptr;
  return key_exists(task, open_printer_key(task, printer, kPrinterFonts, name.text, name.length, room, &key), &key);
}

// Reads a typeface's integer value; `fallback` when absent or not an
// integer.
int32_t integer_value(TaskEnvironment* task, RegistryKey key, const char* name, int32_t length, int32_t fallback) {
  // The registry helper delivers 64 bits; the result keeps only the low 32.
  int64_t value = 0;
  if (!reg_integer_value(task, key, name, length, &value)) return fallback;
  return static_cast<int32_t>(value);
}

// The integer value `name` of the sub-key `subkey` of a typeface key;
// `fallback` when either is missing.
int32_t subkey_value(TaskEnvironment* task, RegistryKey typeface, const char* subkey, const char* name,
                     int32_t length, int32_t fallback) {
  RegistryKey key = nullptr;
  // An absent sub-key and an absent value both end in the fallback, so the caller cannot tell them
  // apart.
  if (yaaopen(task, typeface, subkey, reg_length(subkey), &key) != 0) return fallback;
  const int32_t value = integer_value(task, key, name, length, fallback);
  yaaclos(task, key);
  return value;
}

}  // namespace

void GetRegCharValue(TaskEnvironment* task, RegistryKey key, const char* name, int32_t name_length,
                     CountedName* value) {
  // A negative length means that nothing was read. A length of 0 is stored like any other, which
  // the default-font code then treats as not given.
  const int32_t length = reg_text(task, key, name, name_length, value->text, kNameRoom);
  if (length >= 0) value->length = static_cast<int16_t>(length);
}

void yugpgetfontdefaults(TaskEnvironment* task, const CountedName* printer, CountedName* typeface,
                         CountedName* weight, CountedName* style, CountedName* charset, int32_t* size,
                         const FontGroup* group) {
  // From here on, length 0 or size 0 means "not settled yet". Each later source fills only what is
  // still empty, so the order of the steps is the order of precedence.
  for (CountedName* name : {typeface, weight, style, charset}) std::memset(name, 0, sizeof *name);
  *size = 0;

  // Which printer's settings stand, and whether the host's font options are
  // asked.
  CountedName current{};
  PrintOptionItem ask = text_item(kPrintCurrentPrinter, &current);
  // The sign of the length carries meaning: positive is a printer's name, negative is a special
  // word of that many characters, and 0, also used when the query fails, means no current printer.
  int32_t length = yugqpop(task, &ask, 1) == 0 ? ask.value.text_length : 0;
  if (length > kNameRoom) length = kNameRoom;
  if (length < -kNameRoom) length = -kNameRoom;
  // Two decisions are made below: `chosen` is the printer whose DEFAULT SETTINGS are read (null
  // for none), and `asked` is whether the host's font options are consulted. If the host's current
  // printer is "LASER2" while `printer` is "LASER1", LASER2's settings are used and the options
  // are skipped.
  const CountedName* chosen = printer;
  bool asked = true;
  if (length > 0) {
    current.length = static_cast<int16_t>(length);
    if (!same_name_ignoring_case(current.text, length, printer->text, printer->length)) {
      chosen = &current;
      asked = false;
    }
  } else if (length < 0) {
    const int32_t n = -length;
    // Only the n characters given are compared, so an abbreviation matches too: a length of -3
    // with "DEF" counts as "Default". Any other special word leaves the starting choice in place.
    if (n <= reg_length(kDefaultWord) && wzbcup(current.text, kDefaultWord, n) == 0) {
      CountedName named{};
      RegistryKey key = nullptr;
      if (yaaopen(task, nullptr, kPrinting, reg_length(kPrinting), &key) == 0) {
        GetRegCharValue(task, key, "Default Printer", 15, &named);
        yaaclos(task, key);
      }
      // If the key or its value is missing, `named` is still empty and differs from any non-empty
      // printer name; then only the built-in values remain.
      if (!same_name_ignoring_case(named.text, named.length, printer->text, printer->length)) {
        chosen = nullptr;
        asked = false;
      }
    }
  }

  if (asked) {
    // The host writes the names straight into the caller's buffers, but their lengths come back in
    // the items. The order here must match the indices read below.
    PrintOptionItem items[5] = {text_item(kPrintFontTypeface, typeface), text_item(kPrintFontWeight, weight),
                                text_item(kPrintFontStyle, style), text_item(kPrintFontCharset, charset),
                                text_item(kPrintFontSize, nullptr)};
    // This item has no buffer; its number comes back in the length field itself, so the room set
    // by text_item is cleared first.
    items[4].value.text_length = 0;
    yugqpop(task, items, 5);
    typeface->length = item_length(items[0]);
    weight->length = item_length(items[1]);
    style->length = item_length(items[2]);
    charset->length = item_length(items[3]);
    *size = items[4].value.text_length;

    RegistryKey key = nullptr;
    // The typeface alone is fetched early from the settings, because the alias replacement below
    // must see it. The other names can wait for the common settings step.
    if (typeface->length == 0 && open_printer_key(task, *printer, kDefaultSettings, nullptr, 0, 254, &key) == 0) {
      GetRegCharValue(task, key, "Font Typeface", 13, typeface);
      yaaclos(task, key);
    }
    CountedName resolved;
    resolve_typeface(task, *typeface, &resolved);
    if (!printer_font(task, *printer, resolved, 254) && resolved.length > 0) {
      RegistryKeyRequest alias{};
      set_counted_name(&alias.name, resolved.text, resolved.length);
      set_counted_name(&alias.category, "FONTS", 5);
      AliasName found{};
      // The caller's group is searched first, and the FREETYPE group only when that search fails.
      alias.subcategory = *group;
      int32_t status = RegAlias(task, &alias, &found);
      if (status != 0) {
        alias.subcategory = kFreetypeFontGroup;
        status = RegAlias(task, &alias, &found);
      }
      // True when the resolved name is the beginning of the typeface, case included, as when
      // "Arial" resolves to itself. An indirect name that resolved to something else stays as
      // written and does not take the alias.
      const bool direct = resolved.length <= typeface->length &&
                          std::memcmp(resolved.text, typeface->text, static_cast<size_t>(resolved.length)) == 0;
      if (status == 0 && direct && found.length > 0 && found.length <= kNameRoom)
        set_counted_name(typeface, found.text, found.length);
    }
  }

  RegistryKey settings = nullptr;
  // A key that cannot be opened is no error: the built-in values fill the gaps.
  if (chosen != nullptr && open_printer_key(task, *chosen, kDefaultSettings, nullptr, 0, 254, &settings) == 0) {
    // A typeface can be present here only if the options were asked, and then `chosen` is
    // `printer`, so testing against `printer` is consistent. For a name beginning with "<" only
    // the engine's key is tested, not the individual font. Clearing a rejected name lets the next
    // step read the settings' typeface.
    if (typeface->length > 0) {
      bool stands = false;
      RegistryKey key = nullptr;
      if (typeface->text[0] == '<')
        stands = key_exists(task, yaaopen(task, nullptr, kFreetype, reg_length(kFreetype), &key), &key);
      else
        stands = printer_font(task, *printer, *typeface, 255);
      if (!stands) std::memset(typeface, 0, sizeof *typeface);
    }
    if (typeface->length == 0) GetRegCharValue(task, settings, "Font Typeface", 13, typeface);
    if (weight->length == 0) GetRegCharValue(task, settings, "Font Weight", 11, weight);
    if (style->length == 0) GetRegCharValue(task, settings, "Font Style", 10, style);
    if (charset->length == 0) GetRegCharValue(task, settings, "Font Character Set", 18, charset);
    // The registry holds points and the result is in decipoints: 10.5 becomes 105.
    double points = 0;
    if (*size == 0 && reg_real(task, settings, "Font Size", &points)) {
      *size = truncate32(points * 10.0);
    }
    yaaclos(task, settings);
  }

  // Last resort, after which no name is empty and the size is not 0; 120 decipoints are 12 points.
  if (typeface->length == 0) set_counted_name(typeface, "Courier", 7);
  if (weight->length == 0) set_counted_name(weight, "Normal", 6);
  if (style->length == 0) set_counted_name(style, "Regular", 7);
  if (charset->length == 0) set_counted_name(charset, "Western", 7);
  if (*size == 0) *size = 120;
}

int32_t yugpdefaultfontinfo(TaskEnvironment* task, const CountedName* printer, FontDescriptor* descriptor,
                            const FontGroup* group) {
  CountedName typeface, weight, style, charset;
  int32_t size = 0;
  yugpgetfontdefaults(task, printer, &typeface, &weight, &style, &charset, &size, group);
  // Both forms are needed: the descriptor keeps the typeface as the settings name it, while the
  // registry key is found under the resolved name.
  CountedName resolved;
  resolve_typeface(task, typeface, &resolved);

  descriptor->size = size;
  PoolObject* pool = env_pool(task);
  descriptor->typeface_name = copy_name(pool, typeface.text, typeface.length);
  if (descriptor->typeface_name == nullptr) return kOutOfMemory;
  // A second copy rather than a shared pointer, since yugpusedefaultfont can later hand the
  // typeface name to another descriptor by itself.
  descriptor->face_name = copy_name(pool, typeface.text, typeface.length);
  if (descriptor->face_name == nullptr) {
    // Undoes the first copy, so running out of memory leaves neither name allocated by this call.
    free_block(pool, const_cast<char*>(descriptor->typeface_name));
    descriptor->typeface_name = nullptr;
    return kOutOfMemory;
  }

  const bool engine_font = (resolved.length > 0 && resolved.text[0] == '<') || typeface.text[0] == '<';
  RegistryKey key = nullptr;
  int32_t status = open_typeface_key(task, *printer, resolved.text, resolved.length, engine_font, group, &key);
  // The two copied names stay with the descriptor on this and the next failure, so the caller
  // still has to release them.
  if (status != 0) return status;
  RegistryKey attributes = nullptr;
  status = yaaopen(task, key, "ATTRIBUTES", 10, &attributes);
  if (status != 0) {
    yaaclos(task, key);
    return status;
  }
  descriptor->family = integer_value(task, attributes, "Family", 6, 0);
  descriptor->width = integer_value(task, attributes, "Width", 5, 0);
  descriptor->attributes = integer_value(task, attributes, "Spacing", 7, 0);
  yaaclos(task, attributes);
  // The weight's name is itself the value name looked up: "Bold" reads the value "Bold" under
  // WEIGHTS. Styles work the same way.
  descriptor->weight = subkey_value(task, key, "WEIGHTS", weight.text, weight.length, kWeightNormal);
  descriptor->style = subkey_value(task, key, "STYLES", style.text, style.length, kStyleRegular);
  // Set beforehand, so it stands when the character set has no key. Unlike weights and styles,
  // each character set is a sub-key, such as CHARACTER SETS\Western, with its number in "ID".
  descriptor->charset_id = kCharsetDefault;
  RegistryKey sets = nullptr;
  const PathPiece pieces[2] = {{"CHARACTER SETS", 14, false}, {charset.text, charset.length, true}};
  if (reg_open_path(task, key, pieces, 2, 254, &sets) == 0) {
    descriptor->charset_id = integer_value(task, sets, "ID", 2, kCharsetDefault);
    yaaclos(task, sets);
  }
  yaaclos(task, key);
  return kOk;
}

int32_t yugpgetformat(TaskEnvironment* task, const CountedName* printer, const char* typeface,
                      const FontGroup* group, SubcategoryName* format) {
  std::memset(format, 0, sizeof *format);
  // A null typeface is passed on with length 0. One longer than 256 characters is passed as length
  // -1 instead of being cut to a different name.
  const int32_t length = typeface != nullptr ? wzstlen(typeface) : 0;
  RegistryKey key = nullptr;
  int32_t status =
      open_typeface_key(task, *printer, typeface, length > kNameRoom ? -1 : length, length > 0 && typeface[0] == '<',
                        group, &key);
  if (status != 0) return status;
  RegistryKey attributes = nullptr;
  status = yaaopen(task, key, "ATTRIBUTES", 10, &attributes);
  // Closed before the status is tested, so both outcomes release the typeface key.
  yaaclos(task, key);
  if (status != 0) return status;
  int32_t type = 0;
  int32_t room = sizeof format->text;
  status = yaaqval(task, attributes, "Format", 6, &type, format->text, &room, kRegistryValueFlags, 0);
  // The query returns the value's length in `room`; it is held to 0..32 before it becomes the
  // length of the format.
  if (status == 0) format->length = static_cast<int16_t>(room < 0 ? 0 : room > 32 ? 32 : room);
  yaaclos(task, attributes);
  return status;
}

int16_t yugpfontembed(TaskEnvironment* task, char* keyword, int32_t length) {
  const int32_t choice = yugplookup(keyword, length, yugpfontembed_list, 3, otherwise_word(Setting::FontEmbedding));
  if (choice == 0) return 0;
  if (choice == 2) return 1;
  // Reached for each choice other than 0 and 2. The host's option then decides: a failed read or a
  // value of 1 embeds, while a value of 2, for example, does not.
  int64_t value = 0;
  if (yyrn6gf(kOptionFontEmbedding, 0, &value, 0, task) != 0 || value == 1) return 1;
  return 0;
}

int32_t VerifyTypeface(TaskEnvironment* task, const CountedName* printer, const CountedName* typeface) {
  RegistryKey key = nullptr;
  // The name is tested as given, with neither indirect names nor aliases resolved. Any name
  // beginning with "<" gets the same answer, whatever follows.
  if (typeface->length > 0 && typeface->text[0] == '<')
    return key_exists(task, yaaopen(task, nullptr, kFreetype, reg_length(kFreetype), &key), &key) ? 1 : 0;
  return printer_font(task, *printer, *typeface, 255) ? 1 : 0;
}

int32_t yugpusedefaultfont(TaskEnvironment* task, FontDescriptor* source, FontDescriptor* target, CountedName* name) {
  const int32_t status = copyfattr(task, source, target);
  // The name moves even when copyfattr reports a failure. Clearing the source's pointer leaves one
  // owner, so the block is not released twice.
  target->typeface_name = source->typeface_name;
  source->typeface_name = nullptr;
  const int32_t length = wzstlen(target->typeface_name);
  // "Helvetica" gives "Helveti", while "Courier" fits whole.
  set_counted_name(name, target->typeface_name, length < 7 ? length : 7);
  return status;
}

}  // namespace zolpdsvg
