// Hot spots: the attribute text's parts, the link, the invisible shape and
// the tooltip lines in their carrier elements.
#include "interactive/hot_spots.h"

#include <climits>
#include <cstring>

#include "binding/globals.h"
#include "binding/host_calls.h"
#include "binding/text_helpers.h"
#include "interactive/markup_text.h"
#include "writer/text_sink.h"
#include "writer/xml_text.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// One carrier position: the element's opening and closing text. The last
// closing text has no line end: what follows stays on its line. feBlend
// names the second input every blend has: Inkscape 1.2 crashes on opening
// a document with a feBlend without it.
struct Carrier {
  Piece open;
  Piece close;
};
constexpr Carrier kCarriers[kTooltipLines] = {
    {"<feFuncA>", "</feFuncA>\r\n"}, {"<feFuncB>", "</feFuncB>\r\n"}, {"<feFuncG>", "</feFuncG>\r\n"},
    {"<feFuncR>", "</feFuncR>\r\n"}, {"<feFlood>", "</feFlood>\r\n"},
    {"<feBlend in2=\"SourceGraphic\">", "</feBlend>\r\n"}, {"<feOffset>", "</feOffset>\r\n"},
    {"<feTile>", "</feTile>"},
};
// The page description's first line.
constexpr Carrier kMergeCarrier = {"<feMerge>", "</feMerge>\r\n"};

constexpr char kRectangle[4] = {'R', 'E', 'C', 'T'};

// ------------------------------------------------------------ the text

// The length of the text that is read: at most kTooltipTextRoom bytes, cut
// in a UTF-8 session before a character that would not fit whole.
int32_t readable_length(const char* text, int32_t length) {
  if (text == nullptr || length <= 0) return 0;
  if (length <= kTooltipTextRoom) return length;
  int32_t n = kTooltipTextRoom;
  const HostAnchor* anchor = gcb_anchor();
  if (anchor->encodings == nullptr || anchor->encodings->session_encoding != kEncodingUtf8) return n;
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  int32_t lead = n - 1;
  while (lead > 0 && n - lead < 4 && (t[lead] & 0xC0) == 0x80) --lead;
  const uint8_t c = t[lead];
  const int32_t size = trailingBytesForUTF8[c] < 3 ? 1 + trailingBytesForUTF8[c] : 4;
  if (lead + size > n) n = lead;
  return n;
}

// The keywords of the attribute text, in the order of `Keywords`.
enum Keyword { kHref, kAlt, kTitle, kTarget, kKeywordCount };
constexpr Piece kKeywords[kKeywordCount] = {"HREF=", "ALT=", "TITLE=", "TARGET="};

// Where one keyword's value lies in the text: [start, end); -1 in `keyword`
// when the keyword is absent. `quote` is the value's quote, 0 for a bare
// value. `closed` is false for a value that runs to the end of the text
// read (no closing quote, or a bare value without a blank after it).
struct AttributeValue {
  int32_t keyword = -1;
  int32_t start = 0;
  int32_t end = 0;
  char quote = 0;
  bool closed = false;
};

// The first position of byte `c` in text[from, end), or -1.
int32_t find_byte(const char* text, int32_t from, int32_t end, char c) {
  if (from >= end) return -1;
  const void* at = std::memchr(text + from, c, static_cast<size_t>(end - from));
  return at == nullptr ? -1 : static_cast<int32_t>(static_cast<const char*>(at) - text);
}

// Where an attribute value that begins at `from` ends in text[from, end): a
// quoted value (`quote` a double or single quote) at its closing quote, a
// bare one (`quote` 0) at the first blank, TAB, CR or LF. -1 when nothing
// there ends it: the value runs on to `end`. Quotes and blanks are the
// same bytes in the upper-cased work copy and in the host's text.
int32_t findnextattr(const char* text, int32_t from, int32_t end, char quote) {
  if (quote != 0) return find_byte(text, from, end, quote);
  for (int32_t at = from; at < end; ++at)
    if (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n') return at;
  return -1;
}

bool name_byte(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The keyword that begins at `at` of the upper-cased work copy (not in the
// middle of a longer name), or -1.
int32_t keyword_at(const char* work, int32_t length, int32_t at) {
  if (at > 0 && name_byte(work[at - 1])) return -1;
  for (int32_t k = 0; k < kKeywordCount; ++k) {
    const Piece& keyword = kKeywords[k];
    if (keyword.length <= length - at && std::memcmp(work + at, keyword.text, static_cast<size_t>(keyword.length)) == 0)
      return k;
  }
  return -1;
}

// Finds the keywords in the upper-cased work copy, each at its first place
// outside a quoted value: the scan steps over every quoted value (of a
// keyword or of any other attribute) whole, so that a value's own text
// never counts as a keyword. HREF and TARGET values stand in double
// quotes, in single quotes or bare; ALT and TITLE count only with a quoted
// value. Each value is bounded by findnextattr.
void scan_attributes(const char* work, int32_t length, AttributeValue values[kKeywordCount]) {
  int32_t at = 0;
  while (at < length) {
    const char c = work[at];
    if (c == '"' || c == '\'') {
      const int32_t closing = findnextattr(work, at + 1, length, c);
      at = closing < 0 ? length : closing + 1;
      continue;
    }
    const int32_t k = keyword_at(work, length, at);
    if (k < 0) {
      ++at;
      continue;
    }
    const int32_t from = at + kKeywords[k].length;
    const char quote = from < length && (work[from] == '"' || work[from] == '\'') ? work[from] : '\0';
    if (quote == 0 && (k == kAlt || k == kTitle)) {
      ++at;
      continue;
    }
    AttributeValue value;
    value.keyword = at;
    value.quote = quote;
    value.start = quote != 0 ? from + 1 : from;
    const int32_t ending = findnextattr(work, value.start, length, quote);
    value.closed = ending >= 0;
    value.end = ending < 0 ? length : ending;
    if (values[k].keyword < 0) values[k] = value;
    // The scan goes on after a closing quote, or at a bare value's blank.
    at = ending < 0 ? length : quote != 0 ? ending + 1 : ending;
  }
}

// True when a link's address (UTF-8) names a scheme that runs a script:
// "javascript:", "vbscript:" or "data:", read the way a browser might
// read it, with blanks and control characters left out and in any case.
bool script_address(const char* utf8, int32_t length) {
  static constexpr const char* kSchemes[] = {"javascript:", "vbscript:", "data:"};
  char folded[12];
  int32_t n = 0;
  for (int32_t i = 0; i < length && n < static_cast<int32_t>(sizeof folded); ++i) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    if (b <= 0x20 || b == 0x7F) continue;
    folded[n++] = static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
  }
  for (const char* scheme : kSchemes) {
    const auto size = static_cast<int32_t>(std::strlen(scheme));
    if (n >= size && std::memcmp(folded, scheme, static_cast<size_t>(size)) == 0) return true;
  }
  return false;
}

// ------------------------------------------------------------ the shape

// A device coordinate as an integer: truncated toward zero and held to the
// 32-bit range; a value that is not a number is 0.
int32_t device_integer(double value) {
  return truncate32(value);
}

// The start and extent of a rectangle's side from two corner values: the
// smaller value and the distance, so that the extent is never negative.
void side(double a, double b, int32_t* start, int32_t* extent) {
  if (!(a == a)) a = 0.0;
  if (!(b == b)) b = 0.0;
  *start = device_integer(a < b ? a : b);
  *extent = device_integer(a < b ? b - a : a - b);
}

void write_rectangle(SvgWriter* W, const LinkAreaPoint* points, int32_t count) {
  const LinkAreaPoint p0 = count >= 1 ? points[0] : LinkAreaPoint{0.0, 0.0};
  const LinkAreaPoint p1 = count >= 2 ? points[1] : p0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  side(p0.x, p1.x, &x, &width);
  side(p0.y, p1.y, &y, &height);
  svg_append(W, "<rect x=\"");
  svg_coordinate(W, x);
  svg_append(W, "\" y=\"");
  svg_coordinate(W, y);
  svg_append(W, "\" width=\"");
  svg_coordinate(W, width);
  svg_append(W, "\" height=\"");
  svg_coordinate(W, height);
}

// The points as the SVG points grammar has them: "x y,x y,x y".
void write_polygon(SvgWriter* W, const LinkAreaPoint* points, int32_t count) {
  svg_append(W, "<polygon points=\"");
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) svg_append(W, ",");
    svg_coordinate(W, device_integer(points[i].x));
    svg_append(W, " ");
    svg_coordinate(W, device_integer(points[i].y));
  }
}

}  // namespace

int32_t write_tspans(SvgWriter* W, const char* text, int32_t end, int32_t start, int16_t flag, int32_t first) {
  svg_reset_column(W);
  if (start < 0) start = 0;
  if (end < start) end = start;
  int32_t position = first < 1 ? 1 : first;
  int32_t line = start;
  char utf8[kMarkupRoom];
  while (position <= kTooltipLines && line <= end) {
    const int32_t cr = find_byte(text, line, end, '\r');
    const int32_t line_end = cr >= 0 ? cr : end;
    const int32_t n = markup_utf8(text + line, line_end - line, utf8);
    // A line of blanks (and characters that are dropped) is no line.
    bool blank = true;
    for (int32_t i = 0; i < n && blank; ++i) blank = static_cast<uint8_t>(utf8[i]) <= 0x20;
    if (!blank) {
      const Carrier& carrier = position == 1 && flag == 1 ? kMergeCarrier : kCarriers[position - 1];
      svg_append(W, carrier.open);
      write_markup_utf8(W, utf8, n, MarkupPlace::kContent);
      svg_continue(W, carrier.close);
      ++position;
    }
    if (cr < 0) break;
    line = cr + 1;
  }
  return position - 1;
}

int32_t svg_tooltips(SvgWriter* W, const char* text, int32_t length, const char* shape, const LinkAreaPoint* points,
                     int32_t count, int16_t flag) {
  const int32_t given = text == nullptr || length < 0 ? 0 : length;
  length = readable_length(text, length);
  char work[kTooltipTextRoom];
  if (length > 0) {
    std::memcpy(work, text, static_cast<size_t>(length));
    wzstrup(work, length);
  }
  AttributeValue values[kKeywordCount];
  scan_attributes(work, length, values);
  const AttributeValue& href = values[kHref];
  const AttributeValue& alt = values[kAlt];
  const AttributeValue& title = values[kTitle];
  const AttributeValue& target = values[kTarget];
  if (href.keyword < 0 && alt.keyword < 0 && title.keyword < 0 && flag != 1) return 0;

  // The link: its address as UTF-8, left out when it is longer than its
  // room (kMarkupRoom bytes of the host's text, or of its UTF-8 form) or
  // when it would run a script. The hot spot keeps its tooltip either way.
  // An address that runs past the text read is bounded in the host's text
  // after it, no further than the room of an address.
  char address[kMarkupRoom];
  int32_t address_length = 0;
  bool linked = href.keyword >= 0;
  if (linked) {
    int32_t end = href.end;
    bool whole = true;
    if (!href.closed && given > length) {
      const bool to_the_end = given - href.start <= kMarkupRoom;
      const int32_t limit = to_the_end ? given : href.start + kMarkupRoom + 1;
      const int32_t ending = findnextattr(text, length, limit, href.quote);
      end = ending >= 0 ? ending : limit;
      whole = ending >= 0 || to_the_end;
    }
    if (whole) address_length = markup_utf8(text + href.start, end - href.start, address, &whole);
    if (!whole) {
      xpslog("WARNING: The address of a hot spot is longer than %i bytes; the hot spot is written without its link.",
             kMarkupRoom);
      linked = false;
    } else if (script_address(address, address_length)) {
      xpslog("WARNING: The address of a hot spot runs a script (javascript:, vbscript: or data:); "
             "the hot spot is written without its link.");
      linked = false;
    }
  }
  if (linked) {
    svg_begin(W, "<a xlink:href=\"");
    write_markup_utf8(W, address, address_length, MarkupPlace::kAttribute);
    svg_continue(W, "\"");
    if (target.keyword >= 0) {
      svg_begin(W, " target=\"");
      write_markup_text(W, text + target.start, target.end - target.start, MarkupPlace::kAttribute);
      svg_continue(W, "\"");
    }
    svg_append(W, ">\r\n");
  } else {
    svg_reset_column(W);
  }

  // The shape.
  if (points == nullptr || count < 0) count = 0;
  if (count > kHotSpotPoints) count = kHotSpotPoints;
  const bool rectangle = shape != nullptr && std::memcmp(shape, kRectangle, 4) == 0;
  if (rectangle) {
    write_rectangle(W, points, count);
  } else {
    write_polygon(W, points, count);
  }
  // Unpainted, yet under the pointer wherever its page shows: a shape of
  // opacity 0 is what some renderers paint anyway (a white sheet over the
  // page) or fail on (far below the canvas, on a later page that runs
  // on), and one that takes the pointer whatever its visibility would
  // catch it over the pages the paging script hides. No stroke either: a
  // renderer that strokes by default where no style says otherwise
  // outlines it.
  svg_append(W, "\" style=\"fill: none; stroke: none; pointer-events: visibleFill \">\r\n");

  // The tooltip lines: ALT's, then TITLE's, then the page description's,
  // one carrier set. A page description of one line goes into the single
  // tooltip's carrier; one of several lines into the area tooltip's
  // carriers, which show every line.
  const bool description = rectangle && flag == 1;
  const int16_t carriers = description && alt.keyword < 0 && title.keyword < 0 && find_byte(text, 0, length, '\r') < 0
                               ? int16_t{1}
                               : int16_t{0};
  int32_t lines = 0;
  if (alt.keyword >= 0) lines = write_tspans(W, text, alt.end, alt.start, carriers, lines + 1);
  if (title.keyword >= 0) lines = write_tspans(W, text, title.end, title.start, carriers, lines + 1);
  if (description) lines = write_tspans(W, text, length, 0, carriers, lines + 1);
  if (description && carriers == 0) W->interactive.area_tooltips = 1;

  svg_append(W, rectangle ? Piece{"</rect>\r\n"} : Piece{"</polygon>\r\n"});
  if (linked) svg_append(W, "</a>\r\n");
  return lines;
}

}  // namespace zolpdsvg
