// The parser's checks of a call across its arguments (a page's sizes, an
// aggregate's values, an image's pixels, a hot spot's points, ...) and the
// objects a script's calls make, which later calls name (script_parsing.h).
#include <string>

#include "host/link_areas.h"
#include "host/pictures.h"
#include "script_parsing.h"
#include "zolhost.h"

namespace svgplay::parsing {

namespace {

// Decodes an image's pixel list: hexadecimal colours of 6 or 8 digits, or
// with a palette, indices into it.
bool check_image(ParseState& st, Call& call) {
  Value& pixels = arg_of(call, "pixels");
  Value& file = arg_of(call, "file");
  Value& width = arg_of(call, "width");
  const Value& palette = arg_of(call, "palette");
  if (pixels.given == file.given)
    return st.fail(call.column, "an image needs either pixels=... or file=... (one of them)");
  if (file.given) {
    if (file.text.empty()) return st.fail(file.column, "expected a file name for 'file'");
    if (palette.given) return st.fail(palette.column, "a palette goes with pixels=..., not with a file");
    return true;
  }
  std::vector<std::string> items;
  if (!split_list(pixels.text, &items) || items.empty())
    return st.fail(pixels.column, "expected pixels separated by blanks or commas for 'pixels'");
  if (width.number <= 0) return st.fail(width.given ? width.column : call.column, "an image with pixels=... needs width=... above 0");
  if (items.size() % static_cast<size_t>(width.number) != 0)
    return st.fail(pixels.column, std::to_string(items.size()) + " pixels do not make whole rows of " +
                                      std::to_string(width.number));
  const size_t rows = items.size() / static_cast<size_t>(width.number);
  const int bytes = palette.given ? 1 : static_cast<int>(items[0].size() / 2);
  if (width.number * bytes > INT16_MAX || rows > static_cast<size_t>(INT16_MAX))
    return st.fail(pixels.column, "the image is too large for the host's image record");
  for (const std::string& item : items) {
    if (palette.given) {
      int64_t index = 0;
      if (parse_integer(item, 0, static_cast<int64_t>(palette.names.size()) - 1, &index) != NumberResult::Ok)
        return st.fail(pixels.column, std::string("'") + shown(item) + "' is not an index into the palette of " +
                                          std::to_string(palette.names.size()) + " colours");
      pixels.list.push_back(index);
      continue;
    }
    bool hex = (item.size() == 6 || item.size() == 8) && item.size() == items[0].size();
    for (char c : item) hex = hex && hex_value(c) >= 0;
    if (!hex)
      return st.fail(pixels.column, "expected pixels of 6 (RRGGBB) or 8 (RRGGBBAA) hexadecimal digits, all alike, "
                                    "found '" + shown(item) + "'");
    int64_t value = 0;
    for (char c : item) value = value * 16 + hex_value(c);
    pixels.list.push_back(value);
  }
  pixels.pixel_bytes = bytes;
  return true;
}

// Checks a hot-spot area's parts against the link-area data set's widths
// (an area of the output data area, list=yes, has no bound on its points
// or its text).
bool check_area(ParseState& st, Call& call) {
  const Value& points = arg_of(call, "points");
  const Value& shape = arg_of(call, "shape");
  const bool listed = arg_of(call, "list").number != 0;
  if (points.list.empty() || points.list.size() % 2 != 0)
    return st.fail(points.column, "expected x,y pairs for 'points'");
  if (!listed && points.list.size() / 2 > static_cast<size_t>(zolhost::kLinkAreaPoints))
    return st.fail(points.column, "a hot-spot area has at most 100 points");
  if (shape.text.size() > zolhost::kLinkShapeRoom) return st.fail(shape.column, "a shape has at most 4 bytes");
  std::string text;
  std::string problem;
  if (!area_attributes(call, &text, &problem)) return st.fail(call.column, problem);
  if (!listed && text.size() > zolhost::kLinkTextRoom)
    return st.fail(call.column, "the attribute text of a hot-spot area has at most 1024 bytes, and this one has " +
                                    std::to_string(text.size()) +
                                    " (list=yes lifts the bound: the area then goes to the picture's list of areas, "
                                    "which lands on the last page)");
  return true;
}

}  // namespace

bool check_call(ParseState& st, Call& call) {
  switch (call.spec->id) {
    case CallId::Open:
      // 0 asks for the paper's size; a negative one would be taken for it
      // in silence.
      for (const char* side : {"width", "height"})
        if (arg_of(call, side).number < 0)
          return st.fail(arg_of(call, side).column, std::string("a page's ") + side +
                                                        " is above 0, or 0 for the paper's, not " +
                                                        std::to_string(arg_of(call, side).number));
      return true;
    case CallId::MakeAggregate:
    case CallId::RewriteAggregate: {
      int64_t kind = 0;
      if (call.spec->id == CallId::MakeAggregate) {
        kind = arg_of(call, "kind").number;
        if (kind < 0 || kind > 5)
          return st.fail(arg_of(call, "kind").column, "an aggregate made from values has a kind of 0 to 5");
      } else {
        kind = st.object(arg_of(call, "aggregate").text).sub;
      }
      const Value& values = arg_of(call, "values");
      const size_t fields = static_cast<size_t>(aggregate_fields(kind));
      if (values.list.size() % fields != 0)
        return st.fail(values.column, "an element of this aggregate takes " + std::to_string(fields) +
                                          " values; " + std::to_string(values.list.size()) + " is no multiple of it");
      return true;
    }
    case CallId::Page:
      if (arg_of(call, "name").text.size() > zolhost::kPictureNameRoom)
        return st.fail(arg_of(call, "name").column, "a page name has at most 256 bytes");
      if (arg_of(call, "description").text.size() > zolhost::kPictureDescriptionRoom)
        return st.fail(arg_of(call, "description").column, "a page description has at most 2048 bytes");
      return true;
    case CallId::CharMetrics: {
      // The driver measures one byte of the host's text: a character of
      // several bytes is said at its replay, a second character here.
      const Value& ch = arg_of(call, "char");
      if (ch.text.empty()) return st.fail(ch.column, "expected a character");
      const int first = zolhost::utf8_character(ch.text, 0);
      const size_t length = first > 0 ? static_cast<size_t>(first) : 1;
      if (ch.text.size() > length)
        return st.fail(ch.column, "char-metrics measures one character, and '" + shown(ch.text) + "' holds more: the "
                                  "driver would measure '" + shown(ch.text.substr(0, length)) + "' alone (give each "
                                  "character a char-metrics of its own, or measure the text with text-extent)");
      return true;
    }
    case CallId::ReleaseFont:
      if (arg_of(call, "font").text == "current")
        return st.fail(arg_of(call, "font").column, "release-font takes the name a font call made, not 'current'");
      return true;
    case CallId::Font:
      // A size the document cannot carry: none (0 draws nothing) or a
      // negative one (CSS has none).
      if (arg_of(call, "size").number < 1)
        return st.fail(arg_of(call, "size").column,
                       "a font size is 1 or more (decipoints, or device dots with dots=yes), not " +
                           std::to_string(arg_of(call, "size").number));
      return true;
    case CallId::FontAttributes:
      for (int64_t code : arg_of(call, "codes").list)
        if (code < INT16_MIN || code > INT16_MAX)
          return st.fail(arg_of(call, "codes").column, "an attribute code is a 16-bit integer");
      return true;
    case CallId::Image: return check_image(st, call);
    case CallId::Link:
    case CallId::Tooltip: return check_area(st, call);
    default: return true;
  }
}

// Records the objects a call makes, and ends the names of those it releases.
void note_objects(ParseState& st, const Call& call) {
  for (int k = 0; k < call.spec->arg_count; ++k) {
    const ArgSpec& spec = call.spec->args[k];
    if (!spec.makes) continue;
    int64_t sub = 0;
    if (call.spec->id == CallId::Aggregate || call.spec->id == CallId::MakeAggregate) sub = call.arg("kind").number;
    if (call.spec->id == CallId::JoinAggregates) sub = st.object(call.arg("first").text).sub;
    ParseState::Known& known = st.object(call.args[static_cast<size_t>(k)].text);
    known.kind = spec.object;
    known.sub = sub;
    known.released_on = 0;
  }
  // The end of a document, and an opening (which ends the one before),
  // release the fonts the document made.
  if (call.spec->id == CallId::Close || call.spec->id == CallId::Open) {
    for (auto& [name, known] : st.objects)
      if (known.kind == ObjectKind::Font && known.released_on == 0) known.released_on = call.line;
    return;
  }
  const char* released = nullptr;
  switch (call.spec->id) {
    case CallId::ReleaseColor: released = "color"; break;
    case CallId::ReleaseFont: released = "font"; break;
    case CallId::FreeFontTable: released = "table"; break;
    case CallId::FreeAggregate: released = "aggregate"; break;
    default: break;
  }
  if (released == nullptr) return;
  const Value& v = call.arg(released);
  if (v.is_number) return;  // a colour handle given as a number
  if (ParseState::Known* known = st.find_object(v.text)) known->released_on = call.line;
}

}  // namespace svgplay::parsing
