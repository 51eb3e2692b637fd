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
// closing text has no line end: what follows stays on its line.
struct Carrier {
  Piece open;
  Piece close;
};
constexpr Carrier kCarriers[kTooltipLines] = {
    {"<feFuncA>", "</feFuncA>\r\n"}, {"<feFuncB>", "</feFuncB>\r\n"}, {"<feFuncG>", "</feFuncG>\r\n"},
    {"<feFuncR>", "</feFuncR>\r\n"}, {"<feFlood>", "</feFlood>\r\n"}, {"<feBlend>", "</feBlend>\r\n"},
    {"<feOffset>", "</feOffset>\r\n"}, {"<feTile>", "</feTile>"},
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
  const HostAnchor* anchor = v_global_gcb_anchor;
  if (anchor->encodings == nullptr || anchor->encodings->session_encoding != kEncodingUtf8) return n;
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  int32_t lead = n - 1;
  while (lead > 0 && n - lead < 4 && (t[lead] & 0xC0) == 0x80) --lead;
  const uint8_t c = t[lead];
  const int32_t size = trailingBytesForUTF8[c] < 3 ? 1 + trailingBytesForUTF8[c] : 4;
  if (lead + size > n) n = lead;
  return n;
}

// The first position of `keyword` in the upper-cased work copy, or -1.
int32_t find(const char* work, int32_t length, const char* keyword, int32_t keyword_length) {
  return wzstndx(work, length, keyword, keyword_length);
}

// The first position of byte `c` in text[from, end), or -1.
int32_t find_byte(const char* text, int32_t from, int32_t end, char c) {
  if (from >= end) return -1;
  const void* at = std::memchr(text + from, c, static_cast<size_t>(end - from));
  return at == nullptr ? -1 : static_cast<int32_t>(static_cast<const char*>(at) - text);
}

// The value of an HREF or TARGET attribute whose span (the bytes after the
// keyword up to the byte before the next keyword) is text[start, start +
// span): a leading quote is skipped and the value ends at the same quote;
// a bare value ends at the first blank, TAB, CR or LF.
void bound_value(const char* work, int32_t start, int32_t span, int32_t* value_start, int32_t* value_length) {
  if (span < 0) span = 0;
  int32_t end = start + span;
  if (span > 0 && (work[start] == '"' || work[start] == '\'')) {
    const char quote = work[start];
    ++start;
    const int32_t closing = find_byte(work, start, end, quote);
    if (closing >= 0) end = closing;
  } else {
    for (int32_t i = start; i < end; ++i) {
      if (work[i] == ' ' || work[i] == '\t' || work[i] == '\r' || work[i] == '\n') {
        end = i;
        break;
      }
    }
  }
  *value_start = start;
  *value_length = end - start;
}

// Writes one link attribute's value from the caller's text and closes it.
void link_value(SvgWriter* W, const char* text, const char* work, int32_t keyword, int32_t keyword_length,
                int32_t next) {
  int32_t start = 0, length = 0;
  bound_value(work, keyword + keyword_length, next - keyword - keyword_length - 1, &start, &length);
  write_markup_text(W, text + start, length, MarkupPlace::kAttribute);
  svg_continue(W, "\"");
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

int32_t findnextattr(int32_t current, int32_t href, int32_t alt, int32_t title, int32_t target, int32_t length) {
  int32_t next = -1;
  for (const int32_t position : {href, alt, title, target}) {
    if (position >= 0 && position > current && (next < 0 || position < next)) next = position;
  }
  return next >= 0 ? next : length + 1;
}

int32_t write_tspans(SvgWriter* W, const char* text, int32_t end, int32_t start, int16_t flag, int32_t first) {
  svg_reset_column(W);
  if (start < 0) start = 0;
  if (end < start) end = start;
  int32_t position = first < 1 ? 1 : first;
  int32_t line = start;
  while (position <= kTooltipLines) {
    const int32_t cr = find_byte(text, line, end, '\r');
    const int32_t line_end = cr >= 0 ? cr : end;
    const Carrier& carrier = position == 1 && flag == 1 ? kMergeCarrier : kCarriers[position - 1];
    svg_append(W, carrier.open);
    // An empty line keeps a text node: one blank.
    if (write_markup_text(W, text + line, line_end - line, MarkupPlace::kContent) == 0) svg_continue(W, " ");
    svg_continue(W, carrier.close);
    if (cr < 0) return position;
    line = cr + 1;
    ++position;
  }
  return position - 1;
}

int32_t svg_tooltips(SvgWriter* W, const char* text, int32_t length, const char* shape, const LinkAreaPoint* points,
                     int32_t count, int16_t flag) {
  length = readable_length(text, length);
  char work[kTooltipTextRoom];
  if (length > 0) {
    std::memcpy(work, text, static_cast<size_t>(length));
    wzstrup(work, length);
  }

  // The keywords; ALT and TITLE in single quotes only where no double-quoted
  // form stands.
  const int32_t href = find(work, length, "HREF=", 5);
  int32_t alt = find(work, length, "ALT=\"", 5);
  if (alt < 0) alt = find(work, length, "ALT='", 5);
  int32_t title = find(work, length, "TITLE=\"", 7);
  if (title < 0) title = find(work, length, "TITLE='", 7);
  const int32_t target = find(work, length, "TARGET=", 7);
  if (href < 0 && alt < 0 && title < 0 && flag != 1) return 0;

  // The link.
  if (href >= 0) {
    svg_begin(W, "<a xlink:href=\"");
    link_value(W, text, work, href, 5, findnextattr(href, href, alt, title, target, length));
    if (target >= 0) {
      svg_begin(W, " target=\"");
      link_value(W, text, work, target, 7, findnextattr(target, href, alt, title, target, length));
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
  svg_append(W, "\" style=\"fill: #FFFFFF; opacity:0 \">\r\n");

  // The tooltip lines: ALT's, then TITLE's, then the page description's,
  // one carrier set. An ALT or TITLE value ends at its closing quote.
  int32_t lines = 0;
  if (alt >= 0) {
    const int32_t closing = find_byte(text, alt + 5, length, text[alt + 4]);
    lines = write_tspans(W, text, closing >= 0 ? closing : length, alt + 5, flag, lines + 1);
  }
  if (title >= 0) {
    const int32_t closing = find_byte(text, title + 7, length, text[title + 6]);
    lines = write_tspans(W, text, closing >= 0 ? closing : length, title + 7, flag, lines + 1);
  }
  if (rectangle && flag == 1) lines = write_tspans(W, text, length, 0, 1, lines + 1);

  svg_append(W, rectangle ? Piece{"</rect>\r\n"} : Piece{"</polygon>\r\n"});
  if (href >= 0) svg_append(W, "</a>\r\n");
  return lines;
}

}  // namespace zolpdsvg
