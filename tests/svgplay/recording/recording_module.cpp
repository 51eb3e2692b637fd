// A stand-in driver module for the player's tests: it is found and entered
// like the real module (mcn_main, image information, program connection,
// driver entry), and every routine of both vectors writes one line saying
// which slot was called with which arguments, then answers 0. The test
// reads the lines through `recording_text` and empties them with
// `recording_reset`.
//
// Host records the calls pass are written out field by field; pointers the
// module handed out earlier (font records, tables, lists) are named by the
// number they were given, so that a line shows which object came back.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "host/aggregates.h"
#include "host/colors.h"
#include "host/fonts.h"
#include "host/images.h"
#include "host/module.h"

using namespace zolhost;

namespace {

// Each recorded call appends one line ended by a newline. `recording_text` hands out this string's
// own buffer, so any later append or clear can leave a pointer taken earlier dangling.
std::string g_lines;

// The arguments are formatted into a fixed buffer, and `vsnprintf` cuts the result at 1023
// characters. The newline is added to `g_lines` afterwards, so a call with a very long text still
// gives exactly one ended line.
void say(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_lines += line;
  g_lines += '\n';
}

// "dev" for a handle that leads to its own device record, else "bad".
const char* dev(const DeviceHandle* h) {
  // A device record holds its own address in `device_record`, so the handle is good when following
  // it leads back to the same address. The null test comes first so that a null handle is reported
  // as "bad" and not followed.
  return h != nullptr && h->device_record == reinterpret_cast<const DeviceRecord*>(h) ? "dev" : "bad";
}

// Objects handed out, by address: font records, aggregates, tables.
std::map<const void*, std::string> g_names;
// These records serve as distinct addresses; their bytes are not filled in. `dgtf` takes them in
// turn, so a ninth font gets the address of the first again, and that address is then named
// "font9".
char g_font_records[8][16];
int g_fonts = 0;
int g_objects = 0;
// The element kind of each aggregate, by address. `udbag`, `udmag` and `udjag` store it because
// `udwag` writes elements without being told their kind, and needs it to know how many numbers to
// print.
std::map<const void*, int32_t> g_aggregate_kinds;

// A plain lookup that adds nothing: an address the module did not hand out, or handed out before
// the last reset, shows as "unknown".
std::string name_of(const void* p) {
  if (p == nullptr) return "null";
  auto it = g_names.find(p);
  return it != g_names.end() ? it->second : "unknown";
}

// Aggregate records come from the caller, so, unlike `name_of`, this gives an unknown address a
// name at first sight. Numbers therefore follow the order in which aggregates are first mentioned:
// "agg1", "agg2" and so on.
std::string object(AggregateObject* o) {
  if (o == nullptr) return "null";
  if (!g_names.count(o)) g_names[o] = "agg" + std::to_string(++g_objects);
  return g_names[o];
}

// The length decides where the text ends, since no closing NUL is assumed. A length of zero or
// below gives an empty text, while a null pointer gives "null" whatever the length.
std::string text(const uint8_t* t, int32_t length) {
  return t == nullptr ? "null" : std::string(reinterpret_cast<const char*>(t), length > 0 ? static_cast<size_t>(length) : 0);
}

// `count` is the number of 16-bit values and not of elements, so callers multiply by `fields`
// first. With a count of zero the pointer is not read.
std::string shorts(const void* elements, int32_t count) {
  std::string out;
  const auto* v = static_cast<const int16_t*>(elements);
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += std::to_string(v[i]);
  }
  return out;
}

// How many 16-bit values make up one element of a kind: 4 for kinds 1 and 2, 6 for kind 3, and 2
// for the rest, a kind of 0 included. Two elements of kind 1 thus print as 8 numbers.
int fields(int32_t kind) { return kind == 1 || kind == 2 ? 4 : kind == 3 ? 6 : 2; }

RgbValue g_list[2] = {{1, 2, 3}, {4, 5, 6}};
int32_t g_ids[1] = {1}, g_weights[1] = {4}, g_widths[1] = {2}, g_styles[1] = {1}, g_spare[1] = {0}, g_families[1] = {2};
char g_typeface[] = "Recorded Sans";
char* g_names_row[1] = {g_typeface};
// Filled by position, so the order must follow the members of `FontTable`. The table points into
// the arrays above, which live as long as the module, so the caller can keep using it after `dgft`
// returns.
FontTable g_table = {g_ids, g_weights, g_widths, g_styles, g_names_row, g_spare, g_families, 1, 1, 1, 1, 1, 1, 1};
int16_t g_box[4] = {-1, -2, 3, 4};
int64_t g_next_color = 100;

// ---- the device entry vector
int32_t geom(DeviceHandle* h, int32_t a, int32_t b, int32_t c, int32_t d) { say("0 yuggeom %s %d %d %d %d", dev(h), a, b, c, d); return 0; }
void orgn(DeviceHandle* h, int32_t x, int32_t y) { say("1 yugorgn %s %d %d", dev(h), x, y); }
void eras(DeviceHandle* h) { say("2 yugeras %s", dev(h)); }
void flsh(DeviceHandle* h) { say("3 yugflsh %s", dev(h)); }
// This slot receives the record itself instead of a handle, so the self-reference is tested on the
// record directly.
int32_t fesl(DeviceRecord* d) { say("4 yugfesl %s", d != nullptr && d->device_record == d ? "record" : "bad"); return 0; }
// The answer points into the device record the caller passed in, so the caller sees its own
// record's contents and nothing made up here. `stat` does the same.
DeviceInformation* info(DeviceHandle* h) { say("5 yuginfo %s", dev(h)); return &h->device_record->information; }
DeviceStatus* stat(DeviceHandle* h) { say("6 yugstat %s", dev(h)); return &h->device_record->status; }
int32_t back(DeviceHandle* h, int64_t c) { say("7 yugback %s %lld", dev(h), static_cast<long long>(c)); return 0; }
int32_t sclr(DeviceHandle* h, int64_t c) { say("8 yugsclr %s %lld", dev(h), static_cast<long long>(c)); return 0; }
int32_t mode(DeviceHandle* h, int32_t m) { say("9 yugmode %s %d", dev(h), m); return 0; }
int32_t styl(DeviceHandle* h, int32_t w, int32_t s, int32_t c, int32_t j) { say("10 yugstyl %s %d %d %d %d", dev(h), w, s, c, j); return 0; }
int32_t clip(DeviceHandle* h) { say("11 yugclip %s", dev(h)); return 0; }
int32_t font(DeviceHandle* h, SvgFontRecord* f) { say("12 yugfont %s %s", dev(h), name_of(f).c_str()); return 0; }
int32_t qfat(DeviceHandle* h, SvgFontRecord* f, FontAttributeItem* items, int32_t n) {
  std::string codes;
  // Each item is written down as "code/value" before it is overwritten with the answer, so the
  // line shows what was asked. Answers count up from 10: the first item gets 10, the second 11.
  for (int32_t i = 0; i < n; ++i) {
    codes += ' ';
    codes += std::to_string(items[i].code);
    codes += '/';
    codes += std::to_string(items[i].value.integer);
    items[i].status = 0;
    items[i].value_type = kFontValueInteger;
    items[i].value.integer = 10 + i;
    // A typeface is answered as text with its length in `value.integer`, replacing the number set
    // just above. The 8 bytes copied are the letters of "Typeface" without a closing NUL, so the
    // reader must go by the length.
    if (items[i].code == kFontAttributeTypeface) {
      items[i].value_type = kFontValueText;
      std::memcpy(items[i].text, "Typeface", 8);
      items[i].value.integer = 8;
    }
  }
  say("13 yugqfat %s %s%s", dev(h), name_of(f).c_str(), codes.c_str());
  return 0;
}
int32_t dot(DeviceHandle* h, int32_t x, int32_t y) { say("14 yugdot %s %d %d", dev(h), x, y); return 0; }
int32_t move(DeviceHandle* h, int32_t x, int32_t y) { say("15 yugmove %s %d %d", dev(h), x, y); return 0; }
int32_t draw(DeviceHandle* h, int32_t x, int32_t y) { say("16 yugdraw %s %d %d", dev(h), x, y); return 0; }
int32_t line(DeviceHandle* h, int32_t a, int32_t b, int32_t c, int32_t d) { say("17 yugline %s %d %d %d %d", dev(h), a, b, c, d); return 0; }
int32_t rect(DeviceHandle* h, int32_t x, int32_t y, int32_t w, int32_t hh, int32_t f) { say("18 yugrect %s %d %d %d %d %d", dev(h), x, y, w, hh, f); return 0; }
int32_t arc(DeviceHandle* h, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t a1, int32_t a2, int32_t c) {
  say("19 yugarc %s %d %d %d %d %d %d %d", dev(h), x, y, rx, ry, a1, a2, c);
  return 0;
}
int32_t pie(DeviceHandle* h, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t a1, int32_t a2) {
  say("20 yugpie %s %d %d %d %d %d %d", dev(h), x, y, rx, ry, a1, a2);
  return 0;
}
int32_t txt(DeviceHandle* h, int32_t x, int32_t y, const uint8_t* t, int32_t n) { say("21 yugtext %s %d %d [%s] %d", dev(h), x, y, text(t, n).c_str(), n); return 0; }
int32_t pblt(void*, int32_t x1, int32_t y1, DeviceHandle* h, int32_t x2, int32_t y2) { say("22 yugpblt %s %d %d %d %d", dev(h), x1, y1, x2, y2); return 0; }
int32_t dagg(DeviceHandle* h, int32_t x, int32_t y, AggregateObject* o, int32_t c) { say("23 yugdagg %s %d %d %s %d", dev(h), x, y, object(o).c_str(), c); return 0; }
// The kind comes from what an earlier begin, make or join stored for this address. For two
// elements of kind 3 the line holds 12 numbers; an address with no stored kind counts as kind 0,
// with 2 numbers for each element.
int32_t udwag(DeviceHandle* h, AggregateObject* o, const void* e, int32_t n, int32_t c, int32_t) {
  say("24 yugudwag %s %s [%s] %d %d", dev(h), object(o).c_str(), shorts(e, n * fields(g_aggregate_kinds[o])).c_str(), n, c);
  return 0;
}
int32_t udbag(DeviceHandle* h, AggregateObject* o, int32_t capacity, int32_t type) {
  g_aggregate_kinds[o] = type;
  // "owned" means the caller tied the aggregate to this handle's device record and set its method
  // table before entering the slot.
  say("25 yugudbag %s %s %d %d %s", dev(h), object(o).c_str(), capacity, type,
      o->device == h->device_record && o->methods != nullptr ? "owned" : "bad");
  return 0;
}
int32_t udmag(DeviceHandle* h, AggregateObject* o, int32_t n, int32_t type, const void* e) {
  g_aggregate_kinds[o] = type;
  say("26 yugudmag %s %s %d %d [%s]", dev(h), object(o).c_str(), n, type, shorts(e, n * fields(type)).c_str());
  return 0;
}
int32_t udjag(DeviceHandle* h, AggregateObject* r, AggregateObject* a, AggregateObject* b) {
  // The joined aggregate takes the kind of the first one, so that a later `udwag` on it prints the
  // right count of numbers.
  g_aggregate_kinds[r] = g_aggregate_kinds[a];
  // The names are made in separate statements because the order in which call arguments are
  // evaluated is unspecified. Three new aggregates are thereby numbered as result, first, second
  // with any compiler.
  const std::string rn = object(r), an = object(a), bn = object(b);
  say("27 yugudjag %s %s %s %s", dev(h), rn.c_str(), an.c_str(), bn.c_str());
  return 0;
}
std::string image(const ImageRecord* r) {
  char head[256];
  std::snprintf(head, sizeof head, "%dx%d kind %d row %d bpp %d flag %d size %lld palette %lld [", r->width, r->height,
                r->kind, r->row_length, r->bits_per_pixel, r->pixel_flag, static_cast<long long>(r->data_size),
                static_cast<long long>(r->palette_count));
  std::string out = head;
  // At most 16 bytes are shown, in hexadecimal, so that a large image does not push the rest of
  // its line out of the buffer in `say`. The size printed before them is still the full one.
  for (int64_t i = 0; i < r->data_size && i < 16; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", r->pixels[i]);
    out += b;
  }
  out += "]";
  // A palette count without a handle array prints no handles, and the null array is not read.
  for (int64_t i = 0; i < r->palette_count && r->color_handles != nullptr; ++i) {
    out += ' ';
    out += std::to_string(r->color_handles[i]);
  }
  return out;
}
int32_t bime(DeviceHandle* h, ImageRecord* r) { say("28 yugbime %s %s", dev(h), image(r).c_str()); return 0; }
int32_t rebi(DeviceHandle* h, void*, void*, void*) { say("29 yugrebi %s", dev(h)); return 0; }
int32_t scmp(DeviceHandle* h, void*, void*, void*) { say("30 yugscmp %s", dev(h)); return 0; }
int32_t wime(ImageRecord* r, int32_t sx, int32_t sy, DeviceHandle* h, int32_t x, int32_t y, int32_t w, int32_t hh) {
  say("31 yugwime %dx%d %d %d %s %d %d %d %d", r->width, r->height, sx, sy, dev(h), x, y, w, hh);
  return 0;
}
int32_t rdim(DeviceHandle* h, void*, void*, void*) { say("32 yugrdim %s", dev(h)); return 0; }
// The handle arrives through a pointer, so it is followed once before the usual check. "env" says
// that the environment passed as an argument is the very one stored in the device record.
int32_t gpre(DeviceHandle** h, void*, void*, int32_t w, int32_t hh, int32_t flags, TaskEnvironment* env) {
  say("33 yuggpre %s %d %d %d %s", dev(*h), w, hh, flags, (*h)->device_record->env == env ? "env" : "bad");
  return 0;
}
int32_t dqch(DeviceHandle* h, SvgFontRecord* f, const uint8_t* c, CharMetrics* m) {
  // One byte of the character is shown, so a character of several bytes appears as its first byte
  // alone.
  say("34 yugdqch %s %s [%s]", dev(h), name_of(f).c_str(), text(c, 1).c_str());
  *m = CharMetrics{1, 2, 3, 4, 5};
  return 0;
}
int32_t dgtf(DeviceHandle* h, SvgFontRecord** f, FontDescriptor* d) {
  say("35 yugdgtf %s [%s] [%s] size %d family %d style %d weight %d width %d charset %d angles %lld %lld attributes %lld",
      dev(h), d->typeface_name ? d->typeface_name : "null", d->face_name ? d->face_name : "null", d->size, d->family,
      d->style, d->weight, d->width, d->charset_id, static_cast<long long>(d->baseline_angle),
      static_cast<long long>(d->char_angle), static_cast<long long>(d->attributes));
  // The slot is picked with the count before it is raised, while the name uses the count after:
  // the first font sits in record 0 and is called "font1".
  void* record = g_font_records[g_fonts % 8];
  g_names[record] = "font" + std::to_string(++g_fonts);
  *f = static_cast<SvgFontRecord*>(record);
  return 0;
}
int32_t dgft(DeviceHandle* h, FontTable** t, FontDescriptor* filter) {
  say("36 yugdgft %s family %d style %d weight %d width %d charset %d", dev(h), filter->family, filter->style,
      filter->weight, filter->width, filter->charset_id);
  // The name is entered on each call because `recording_reset` empties `g_names`; otherwise the
  // table would show as "unknown" after a reset. `dlrg` does the same for its list.
  g_names[&g_table] = "table";
  *t = &g_table;
  return 0;
}
int32_t dlrg(DeviceHandle* h, RgbValue** list, int32_t* n) {
  say("37 yugdlrg %s", dev(h));
  g_names[g_list] = "list";
  *list = g_list;
  *n = 2;
  return 0;
}
int32_t dfrg(DeviceHandle* h, RgbValue* list) { say("38 yugdfrg %s %s", dev(h), name_of(list).c_str()); return 0; }
int32_t dmcl(DeviceHandle* h, ColorItem* items, int32_t n) {
  say("39 yugdmcl %s %d: %lld %u %u %u", dev(h), n, static_cast<long long>(items[0].handle), items[0].red, items[0].green, items[0].blue);
  return 0;
}
int32_t dqcl(DeviceHandle* h, int64_t c, uint16_t* rgb) {
  say("40 yugdqcl %s %lld", dev(h), static_cast<long long>(c));
  // Three different values, the same for any handle, so that a test can tell the components apart
  // and notice a swapped pair.
  rgb[0] = 0xFFFF;
  rgb[1] = 0x8000;
  rgb[2] = 0;
  return 0;
}
int32_t dlcl(DeviceHandle* h, ColorItem* items, int32_t n) {
  say("41 yugdlcl %s %d: %u %u %u list %u", dev(h), n, items[0].red, items[0].green, items[0].blue, items[0].list);
  // The first item alone gets a handle: 100 for the first call after a reset, then 101, and so on.
  items[0].handle = g_next_color++;
  return 0;
}
int32_t dfrf(DeviceHandle* h, SvgFontRecord* f) { say("42 yugdfrf %s %s", dev(h), name_of(f).c_str()); return 0; }
int32_t dfft(DeviceHandle* h, FontTable* t) { say("43 yugdfft %s %s", dev(h), name_of(t).c_str()); return 0; }
int32_t drcl(DeviceHandle* h, ColorItem* items, int32_t n) { say("44 yugdrcl %s %d: %lld", dev(h), n, static_cast<long long>(items[0].handle)); return 0; }
int32_t dqft(DeviceHandle* h, SvgFontRecord* f, FontQueryInfo* q) {
  say("45 yugdqft %s %s", dev(h), name_of(f).c_str());
  FontDescriptor d = default_font_request();
  // The length is that of the destination field, so `FontDescriptor` must be at least that large
  // for the copy to stay inside `d`.
  std::memcpy(q->descriptor, &d, sizeof q->descriptor);
  q->ascent = 7;
  q->descent = 2;
  q->max_advance = 9;
  return 0;
}
int32_t dtxs(DeviceHandle* h, SvgFontRecord* f, const uint8_t* t, int32_t n, TextExtent* e) {
  say("46 yugdtxs %s %s [%s] %d", dev(h), name_of(f).c_str(), text(t, n).c_str(), n);
  *e = TextExtent{7, 2, 50};
  return 0;
}
int32_t udsim() { say("47 yugudsim"); return 0; }
int32_t qtbp(DeviceHandle* h, SvgFontRecord* f, const uint8_t* t, int32_t n, TextBox* b) {
  say("48 yugqtbp %s %s [%s] %d", dev(h), name_of(f).c_str(), text(t, n).c_str(), n);
  *b = TextBox{{0, -7, 0, 2, 50, 2, 50, -7}};
  return 0;
}
int32_t uime(ImageRecord* r) { say("49 yuguime %dx%d", r->width, r->height); return 0; }
int32_t sime(ImageRecord* r, int32_t hh, int32_t w, int32_t t) { say("50 yugsime %dx%d %d %d %d", r->width, r->height, hh, w, t); return 0; }

// ---- the user-aggregate vector
int32_t apnt(AggregateObject* o, int32_t x, int32_t y) { say("a0 yuguapnt %s %d %d", object(o).c_str(), x, y); return 0; }
// The "a" before the slot number keeps lines of this vector apart from device slots with the same
// number.
int32_t alin(AggregateObject* o, int32_t a, int32_t b, int32_t c, int32_t d) { say("a1 yugualin %s %d %d %d %d", object(o).c_str(), a, b, c, d); return 0; }
int32_t abox(AggregateObject* o, int32_t x, int32_t y, int32_t w, int32_t h) { say("a2 yuguabox %s %d %d %d %d", object(o).c_str(), x, y, w, h); return 0; }
int32_t aarc(AggregateObject* o, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t a1, int32_t a2) {
  say("a3 yuguaarc %s %d %d %d %d %d %d", object(o).c_str(), x, y, rx, ry, a1, a2);
  return 0;
}
int32_t enda(AggregateObject* o) { say("a4 yuguenda %s", object(o).c_str()); return 0; }
// The name is kept after the aggregate is freed, so a new aggregate placed at the same address
// shows under the old number until the next reset.
int32_t fagg(AggregateObject* o) { say("a5 yugufagg %s", object(o).c_str()); return 0; }
void* gbox(AggregateObject* o) { say("a6 yugugbox %s", object(o).c_str()); return g_box; }

// The position in this list is the slot number, and each routine writes that number as fixed text.
// Moving or inserting an entry means changing the routines' texts too; the 51 entries run from 0
// to 50.
const DeviceEntryVector kDevice = {geom, orgn, eras, flsh, fesl, info, stat, back, sclr, mode, styl, clip, font,
                                   qfat, dot,  move, draw, line, rect, arc,  pie,  txt,  pblt, dagg, udwag, udbag,
                                   udmag, udjag, bime, rebi, scmp, wime, rdim, gpre, dqch, dgtf, dgft, dlrg, dfrg,
                                   dmcl, dqcl, dlcl, dfrf, dfft, drcl, dqft, dtxs, udsim, qtbp, uime, sime};
const UserAggregateVector kAggregate = {apnt, alin, abox, aarc, enda, fagg, gbox};

// Both vectors are copied into tables the caller owns, so the caller must have room for each of
// them before it enters here.
int32_t entry(void*, DriverTables* tables) {
  *tables->device = kDevice;
  *tables->aggregate = kAggregate;
  return 0;
}

const ProgramConnectionNode kConnection = {0xFFFFFFFFFFFF0000ull, 0x400, 0x400, {'r', 'e', 'c', 'o', 'r', 'd', 'e', 'r'},
                                           0, reinterpret_cast<void*>(&entry), 1, 0, 0, 0};
// The null entry ends the list.
const ProgramConnectionNode* const kConnections[2] = {&kConnection, nullptr};
const ModuleImageInformation kImage = {"ZOL_Image_Information=", kImageMagic, 8, "0.0.0", "recorder", "", 0, 0,
                                       kConnections, "a recording stand-in module", "001"};

}  // namespace

// C linkage and default visibility let a loader find this function by its plain name, even in a
// build that hides symbols. What it returns points to static data, valid while the module is
// loaded.
extern "C" __attribute__((visibility("default"))) const ModuleImageInformation* mcn_main(HostAnchor*, ProcessAnchor*) {
  return &kImage;
}
extern "C" __attribute__((visibility("default"))) const char* recording_text() { return g_lines.c_str(); }
// Names and counters go together with the lines, so that each test sees numbering from "font1",
// "agg1" and handle 100 whatever ran before it. A font or table handed out earlier is unknown from
// here on.
extern "C" __attribute__((visibility("default"))) void recording_reset() {
  g_lines.clear();
  g_names.clear();
  g_aggregate_kinds.clear();
  g_fonts = 0;
  g_objects = 0;
  g_next_color = 100;
}
