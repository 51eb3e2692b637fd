// Call scripts: the grammar, one table of every call with its arguments,
// their types and defaults.
#include "script.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace svgplay {

namespace {

// ------------------------------------------------------------ word tables

constexpr Word kLineStyles[] = {{"solid", 0}, {"dashed", 1}, {nullptr, 0}};
// Each word table ends with a null name, which marks its end because no length is kept. Caps count
// from 1 while styles and joins count from 0, so a word's position can't stand in for its value.
constexpr Word kLineCaps[] = {{"butt", 1}, {"round", 2}, {"square", 3}, {nullptr, 0}};
constexpr Word kLineJoins[] = {{"miter", 0}, {"round", 1}, {"bevel", 2}, {nullptr, 0}};
// Words are an addition to numbers here: the rect call also takes fills such as 25, 50, 75 or a
// negative hatch, which have no word.
constexpr Word kFills[] = {{"outline", 0}, {"solid", 1}, {nullptr, 0}};
// These numbers are the kinds that natural_aggregate_code and aggregate_fields below switch on, so
// the three have to change together.
constexpr Word kAggregateKinds[] = {{"points", 0}, {"lines", 1}, {"boxes", 2}, {"arcs", 3}, {nullptr, 0}};
constexpr Word kFamilies[] = {{"any", -1},       {"times", 1},    {"helvetica", 2},
                              {"courier", 3},    {"symbol", 4},   {"avantgarde", 5},
                              {"bookman", 6},    {"newcentury", 7}, {"palatino", 8},
                              {"chancery", 9},   {"dingbats", 10}, {nullptr, 0}};
constexpr Word kStyles[] = {{"any", -1}, {"regular", 1}, {"italic", 2}, {"oblique", 3}, {nullptr, 0}};
// The weights have gaps between them, so a value can't be worked out from its neighbours.
constexpr Word kWeights[] = {{"any", -1}, {"lighter", 3}, {"normal", 4}, {"bold", 9}, {"bolder", 11}, {nullptr, 0}};
// For arguments where -1 has a name and other values are given as plain numbers, such as the width
// and charset filters of font-table.
constexpr Word kAnyValue[] = {{"any", -1}, {nullptr, 0}};
constexpr Word kAggregateCodes[] = {{"natural", kNaturalAggregateCode}, {nullptr, 0}};

// ------------------------------------------------------- argument helpers

constexpr ArgSpec need(const char* name, ArgType type) { return ArgSpec{name, type, nullptr}; }
// The fallback is kept as script text, such as "0" or "no", whatever the argument's type. An empty
// text is still a fallback; only a null pointer, as need() stores, marks an argument that has
// none.
constexpr ArgSpec maybe(const char* name, ArgType type, const char* fallback, const Word* words = nullptr) {
  return ArgSpec{name, type, fallback, words};
}
// The word table comes before the fallback here, the other way round from maybe(). A null fallback
// leaves the argument without a default, as for the kind in make-aggregate.
constexpr ArgSpec word(const char* name, const Word* words, const char* fallback) {
  return ArgSpec{name, ArgType::Integer, fallback, words};
}
// An object this call makes.
constexpr ArgSpec makes(const char* name, ObjectKind kind) {
  // The final true marks a name that the call introduces. uses() stores false in the same place,
  // for a name that has to exist already.
  return ArgSpec{name, ArgType::Object, nullptr, nullptr, kind, true};
}
// An object made by an earlier line; with a fallback it may be left out.
constexpr ArgSpec uses(const char* name, ObjectKind kind, const char* fallback = nullptr) {
  return ArgSpec{name, ArgType::Object, fallback, nullptr, kind, false};
}
// A colour handle: a colour's name, or the handle as a number.
constexpr ArgSpec colour(const char* name) { return ArgSpec{name, ArgType::Integer, nullptr, nullptr, ObjectKind::Color}; }
// A font: a font's name, `default` for the driver's default font, or
// `current` for the font the driver draws text in (the one use-font made
// current, the default font before it).
constexpr ArgSpec font_ref() { return uses("font", ObjectKind::Font, "default"); }
// The font a measurement is in when none is named: the one text is drawn in.
constexpr ArgSpec measured_font() { return uses("font", ObjectKind::Font, "current"); }

// Shared by the rows that take a plain position. The Short pair below has the same names but
// another type, so picking the wrong pair changes the accepted range and not what a script looks
// like.
constexpr ArgSpec kX = need("x", ArgType::Integer);
constexpr ArgSpec kY = need("y", ArgType::Integer);
// A point the driver keeps in 16 bits.
constexpr ArgSpec kShortX = need("x", ArgType::Short);
constexpr ArgSpec kShortY = need("y", ArgType::Short);

// --------------------------------------------------------------- the table

std::vector<CallSpec> make_table() {
  using A = ArgType;
  using K = ObjectKind;
  using V = Vector;
  // Each row gives the script name, the call id, the vector with the slot in it, the entry's name,
  // the arguments and a help line. Slots count separately in each vector, so geometry and
  // add-point can both be slot 0. Rows of the Host vector have slot -1, as they stand for data of
  // the host and not for a driver entry. Argument order differs between similar calls: image-size
  // takes height before width, draw-image takes width before height. The argument count is filled
  // in later by call_table().
  return {
      // ---- the document
      {"open", CallId::Open, V::Device, 33, "yuggpre",
       {maybe("width", A::Integer, "0"), maybe("height", A::Integer, "0"), maybe("query", A::Bool, "no"),
        maybe("flags", A::Integer, "0")},
       "open the document; width and height above 0 override the device's size"},
      {"close", CallId::Close, V::Device, 4, "yugfesl", {}, "end the document and close the output"},
      {"page", CallId::Page, V::Device, 2, "yugeras",
       {maybe("name", A::Text, ""), maybe("description", A::Text, "")},
       "begin a page; the name and description are the picture's"},
      {"end-page", CallId::EndPage, V::Device, 3, "yugflsh", {}, "end the page"},
      {"geometry", CallId::Geometry, V::Device, 0, "yuggeom",
       {need("a", A::Integer), need("b", A::Integer), need("c", A::Integer), need("d", A::Integer)},
       "hand the driver four geometry values"},
      {"origin", CallId::Origin, V::Device, 1, "yugorgn", {kX, kY}, "set the origin"},
      {"device-info", CallId::DeviceInfo, V::Device, 5, "yuginfo", {}, "print the device information"},
      {"device-status", CallId::DeviceStatus, V::Device, 6, "yugstat", {}, "print the device status"},
      {"clip", CallId::Clip, V::Device, 11, "yugclip", {}, "ask for clipping"},
      {"pixel-copy", CallId::PixelCopy, V::Device, 22, "yugpblt",
       {need("x1", A::Integer), need("y1", A::Integer), need("x2", A::Integer), need("y2", A::Integer)},
       "ask for a pixel block transfer"},
      {"no-op", CallId::NoOp, V::Device, 47, "yugudsim", {}, "call the entry that does nothing"},
      {"host-rebi", CallId::HostRebi, V::Device, 29, "yugrebi", {}, "call the host's own routine in slot 29"},
      {"host-scmp", CallId::HostScmp, V::Device, 30, "yugscmp", {}, "call the host's own routine in slot 30"},
      {"host-rdim", CallId::HostRdim, V::Device, 32, "yugrdim", {}, "call the host's own routine in slot 32"},

      // ---- attributes
      {"background", CallId::Background, V::Device, 7, "yugback", {colour("color")}, "set the background colour"},
      {"color", CallId::Color, V::Device, 8, "yugsclr", {colour("color")}, "set the drawing colour"},
      {"mode", CallId::Mode, V::Device, 9, "yugmode", {need("mode", A::Integer)}, "set the drawing mode"},
      {"line-style", CallId::LineStyle, V::Device, 10, "yugstyl",
       {maybe("width", A::Integer, "1"), word("style", kLineStyles, "solid"), word("cap", kLineCaps, "butt"),
        word("join", kLineJoins, "round")},
       "set the line width, style, cap and join"},

      // ---- the colour list
      {"define-color", CallId::DefineColor, V::Device, 41, "yugdlcl",
       {makes("name", K::Color), need("value", A::Color), maybe("private", A::Bool, "no")},
       "load a colour and name its handle"},
      {"modify-color", CallId::ModifyColor, V::Device, 39, "yugdmcl", {colour("color"), need("value", A::Color)},
       "change what a colour handle shows"},
      {"query-color", CallId::QueryColor, V::Device, 40, "yugdqcl", {colour("color")},
       "print what the device shows for a colour"},
      {"release-color", CallId::ReleaseColor, V::Device, 44, "yugdrcl", {colour("color")}, "release a colour"},
      {"list-colors", CallId::ListColors, V::Device, 37, "yugdlrg", {}, "print the shared colours"},
      {"free-color-list", CallId::FreeColorList, V::Device, 38, "yugdfrg", {},
       "hand back the list the last list-colors made"},

      // ---- fonts
      {"font", CallId::Font, V::Device, 35, "yugdgtf",
       {makes("name", K::Font), maybe("typeface", A::Text, ""), maybe("size", A::Integer, "120"),
        word("family", kFamilies, "helvetica"), word("style", kStyles, "regular"), word("weight", kWeights, "normal"),
        maybe("width", A::Integer, "2"), maybe("charset", A::Integer, "1"), maybe("face", A::Text, ""),
        maybe("angle", A::Angle, "0"), maybe("rotation", A::Angle, "0"), maybe("dots", A::Bool, "no")},
       "request a font (size in decipoints, or device dots with dots=yes)"},
      {"use-font", CallId::UseFont, V::Device, 12, "yugfont", {font_ref()}, "make a font current"},
      {"release-font", CallId::ReleaseFont, V::Device, 42, "yugdfrf", {uses("font", K::Font)},
       "release one use of a font"},
      {"font-info", CallId::FontInfo, V::Device, 45, "yugdqft", {font_ref()}, "print what a font resolved to"},
      {"font-attributes", CallId::FontAttributes, V::Device, 13, "yugqfat",
       {maybe("codes", A::Integers, "11,8"), font_ref()}, "print font attributes by code"},
      {"char-metrics", CallId::CharMetrics, V::Device, 34, "yugdqch", {need("char", A::Text), measured_font()},
       "print the metrics of a character"},
      {"text-extent", CallId::TextExtent, V::Device, 46, "yugdtxs", {need("text", A::Text), measured_font()},
       "print the extent of a text"},
      {"text-box", CallId::TextBox, V::Device, 48, "yugqtbp", {need("text", A::Text), measured_font()},
       "print the corners of a text's box"},
      {"font-table", CallId::FontTable, V::Device, 36, "yugdgft",
       {makes("name", K::FontTable), word("family", kFamilies, "any"), word("style", kStyles, "any"),
        word("weight", kWeights, "any"), word("width", kAnyValue, "any"), word("charset", kAnyValue, "any")},
       "print the printer's fonts that pass a filter"},
      {"free-font-table", CallId::FreeFontTable, V::Device, 43, "yugdfft", {uses("table", K::FontTable)},
       "hand a font table back"},

      // ---- drawing
      {"dot", CallId::Dot, V::Device, 14, "yugdot", {kX, kY}, "draw a dot"},
      {"move", CallId::Move, V::Device, 15, "yugmove", {kX, kY}, "move the current point"},
      {"draw", CallId::Draw, V::Device, 16, "yugdraw", {kX, kY}, "draw from the current point"},
      {"line", CallId::Line, V::Device, 17, "yugline",
       {need("x1", A::Short), need("y1", A::Short), need("x2", A::Short), need("y2", A::Short)},
       "draw a line"},
      {"rect", CallId::Rect, V::Device, 18, "yugrect",
       {kX, kY, need("width", A::Integer), need("height", A::Integer), word("fill", kFills, "outline")},
       "draw a rectangle (fill: outline, solid, 25, 50, 75, or a negative hatch)"},
      {"arc", CallId::Arc, V::Device, 19, "yugarc",
       {kX, kY, need("rx", A::Integer), need("ry", A::Integer), need("start", A::Angle), need("sweep", A::Angle),
        maybe("code", A::Integer, "0")},
       "draw an arc from start through sweep degrees (counter-clockwise when positive)"},
      {"pie", CallId::Pie, V::Device, 20, "yugpie",
       {kX, kY, need("rx", A::Integer), need("ry", A::Integer), need("start", A::Angle), need("sweep", A::Angle)},
       "draw a pie slice from start through sweep degrees (counter-clockwise when positive)"},
      {"text", CallId::Text, V::Device, 21, "yugtext", {kX, kY, need("text", A::Text)}, "draw a text"},

      // ---- aggregates
      {"aggregate", CallId::Aggregate, V::Device, 25, "yugudbag",
       {makes("name", K::Aggregate), word("kind", kAggregateKinds, "points"), maybe("capacity", A::Integer, "16")},
       "make an empty aggregate"},
      {"make-aggregate", CallId::MakeAggregate, V::Device, 26, "yugudmag",
       {makes("name", K::Aggregate), word("kind", kAggregateKinds, nullptr), need("values", A::Shorts)},
       "make an aggregate of the elements given"},
      {"join-aggregates", CallId::JoinAggregates, V::Device, 27, "yugudjag",
       {makes("name", K::Aggregate), uses("first", K::Aggregate), uses("second", K::Aggregate)},
       "make an aggregate of two others"},
      {"rewrite-aggregate", CallId::RewriteAggregate, V::Device, 24, "yugudwag",
       {uses("aggregate", K::Aggregate), need("values", A::Shorts),
        maybe("code", A::Integer, "natural", kAggregateCodes)},
       "replace an aggregate's elements and draw it"},
      {"draw-aggregate", CallId::DrawAggregate, V::Device, 23, "yugdagg",
       {uses("aggregate", K::Aggregate), maybe("x", A::Integer, "0"), maybe("y", A::Integer, "0"),
        maybe("code", A::Integer, "natural", kAggregateCodes)},
       "draw an aggregate at an offset"},
      // The user-aggregate vector's values are 16-bit (host/coordinates.h).
      {"add-point", CallId::AddPoint, V::Aggregate, 0, "yuguapnt", {uses("aggregate", K::Aggregate), kShortX, kShortY},
       "add a point"},
      {"add-line", CallId::AddLine, V::Aggregate, 1, "yugualin",
       {uses("aggregate", K::Aggregate), need("x1", A::Short), need("y1", A::Short), need("x2", A::Short),
        need("y2", A::Short)},
       "add a line"},
      {"add-box", CallId::AddBox, V::Aggregate, 2, "yuguabox",
       {uses("aggregate", K::Aggregate), kShortX, kShortY, need("width", A::Short), need("height", A::Short)},
       "add a box"},
      {"add-arc", CallId::AddArc, V::Aggregate, 3, "yuguaarc",
       {uses("aggregate", K::Aggregate), kShortX, kShortY, need("rx", A::Short), need("ry", A::Short),
        need("start", A::ShortAngle), need("sweep", A::ShortAngle)},
       "add an arc (to a points aggregate: its points)"},
      {"end-run", CallId::EndRun, V::Aggregate, 4, "yuguenda", {uses("aggregate", K::Aggregate)},
       "end the run of points added since the last end"},
      {"free-aggregate", CallId::FreeAggregate, V::Aggregate, 5, "yugufagg", {uses("aggregate", K::Aggregate)},
       "release an aggregate"},
      {"aggregate-box", CallId::AggregateBox, V::Aggregate, 6, "yugugbox", {uses("aggregate", K::Aggregate)},
       "print an aggregate's bounding box"},

      // ---- images
      {"image", CallId::Image, V::Host, -1, "ImageRecord",
       {makes("name", K::Image), maybe("width", A::Integer, "0"), maybe("pixels", A::Pixels, ""),
        maybe("file", A::Text, ""), ArgSpec{"palette", A::Names, "", nullptr, K::Color}},
       "describe an image: inline pixels, or a PNG file"},
      {"begin-image", CallId::BeginImage, V::Device, 28, "yugbime", {uses("image", K::Image)},
       "write an image and define it in the document"},
      {"draw-image", CallId::DrawImage, V::Device, 31, "yugwime",
       {uses("image", K::Image), kX, kY, need("width", A::Integer), need("height", A::Integer),
        maybe("source-x", A::Integer, "0"), maybe("source-y", A::Integer, "0")},
       "place a defined image"},
      {"image-size", CallId::ImageSize, V::Device, 50, "yugsime",
       {uses("image", K::Image), need("height", A::Integer), need("width", A::Integer),
        maybe("third", A::Integer, "0")},
       "ask for an image to be written at a size"},
      {"release-image", CallId::ReleaseImage, V::Device, 49, "yuguime", {uses("image", K::Image)},
       "release an image's id"},

      // ---- hot spots
      {"link", CallId::Link, V::Host, -1, "link-area data set",
       {need("page", A::Text), need("points", A::Integers), maybe("href", A::Text, ""), maybe("title", A::Text, ""),
        maybe("alt", A::Text, ""), maybe("target", A::Text, ""), maybe("shape", A::Text, ""),
        maybe("attributes", A::Text, ""), maybe("list", A::Bool, "no")},
       "add a hot-spot area with a link to the host's link areas"},
      {"tooltip", CallId::Tooltip, V::Host, -1, "link-area data set",
       {need("page", A::Text), need("points", A::Integers), need("title", A::Text), maybe("alt", A::Text, ""),
        maybe("shape", A::Text, ""), maybe("list", A::Bool, "no")},
       "add a hot-spot area with a tooltip to the host's link areas"},
  };
}

}  // namespace

// The table is built on the first call and is constant from then on. find_call keeps pointers to
// its elements, so it must not be changed or rebuilt while the program runs.
const std::vector<CallSpec>& call_table() {
  static const std::vector<CallSpec> table = [] {
    std::vector<CallSpec> made = make_table();
    // Counts the arguments up to the first one without a name, or up to kMaxArgs when the array is
    // full. For move, with x and y, this gives 2. A nameless entry in the middle would hide the
    // ones after it.
    for (CallSpec& spec : made)
      while (spec.arg_count < kMaxArgs && spec.args[spec.arg_count].name != nullptr) ++spec.arg_count;
    return made;
  }();
  return table;
}

// Every line of a script looks its call up by name: the names are hashed
// once into a table of their own (open addressing, four times as many
// slots as calls), rather than compared in turn.
namespace {

// This must be a power of two, because kNameSlots - 1 serves as a bit mask. It must also stay
// larger than the number of calls: both probe loops below stop only at an empty slot, or at a
// match.
constexpr size_t kNameSlots = 256;

// The length and the first, middle and last letters: enough to tell most
// calls apart, and no loop over the name.
size_t name_hash(std::string_view name) {
  // An empty name has no first or last letter to read. Slot 0 will do for it, since the length
  // comparison in find_call matches no call with an empty name.
  if (name.empty()) return 0;
  // The step through unsigned char keeps bytes from 0x80 up at 128 to 255, whether or not plain
  // char is signed.
  const auto at = [&name](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(name[i])); };
  // For "dot" this is 3 * 61 + 100 * 7 + 111 * 3 + 116 = 1332, and masking with 255 gives slot 52.
  // Names that agree in length and in these three letters share a slot and are told apart by
  // probing.
  return (name.size() * 61 + at(0) * 7 + at(name.size() / 2) * 3 + at(name.size() - 1)) & (kNameSlots - 1);
}

struct NameSlot {
  // Null marks an empty slot, which ends a search. Otherwise it points into the table held by
  // call_table(), which owns the row.
  const CallSpec* spec = nullptr;
  // Kept beside the pointer so that a lookup can reject most other names without reading their
  // text.
  size_t length = 0;
};

}  // namespace

const CallSpec* find_call(std::string_view name) {
  // Filled once, on the first lookup. Filling it calls call_table(), so that table is complete
  // before pointers to its rows are taken.
  static const std::array<NameSlot, kNameSlots> slots = [] {
    // The empty braces matter: they set every slot's pointer to null, which the probing relies on.
    std::array<NameSlot, kNameSlots> table{};
    // The loop variable has to be a reference, because its address is stored; the address of a
    // copy would be dangling after each turn.
    for (const CallSpec& spec : call_table()) {
      const std::string_view key(spec.name);
      size_t at = name_hash(key);
      while (table[at].spec != nullptr) at = (at + 1) & (kNameSlots - 1);
      // Placed in the first free slot at or after the name's own, wrapping from 255 to 0. If two
      // rows had the same name, the earlier one would be found and the later one never reached.
      table[at] = NameSlot{&spec, key.size()};
    }
    return table;
  }();
  // Follows the same path as the filling did. Entries are never removed, so an empty slot proves
  // that the name is not in the table. The lengths are compared first, which keeps memcmp within
  // both names and stops "line" from matching "line-style". The match is exact, including upper
  // and lower case.
  for (size_t at = name_hash(name); slots[at].spec != nullptr; at = (at + 1) & (kNameSlots - 1))
    if (slots[at].length == name.size() && std::memcmp(slots[at].spec->name, name.data(), name.size()) == 0)
      return slots[at].spec;
  // An unknown name gives null, which the caller has to check before using the result.
  return nullptr;
}

// Takes a kind as numbered in kAggregateKinds. Kind 0 gives code 4; every other value, including
// one outside that table, gives code 1.
int32_t natural_aggregate_code(int64_t kind) {
  // Points as dots; lines, boxes and arcs outlined (every code draws lines).
  return kind == 0 ? 4 : 1;
}

// The number of 16-bit values that make up one element, in step with what the add calls take: x
// and y for a point, two corners for a line, position and size for a box, and centre, radii, start
// and sweep for an arc. Twelve values are therefore six points, three lines or boxes, or two arcs.
int aggregate_fields(int64_t kind) {
  switch (kind) {
    case 1:
    case 2: return 4;
    case 3: return 6;
    // Covers points and any unknown kind, so the result is never 0 and can be used as a divisor.
    default: return 2;
  }
}

}  // namespace svgplay
