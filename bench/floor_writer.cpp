// The floor's writer: one buffer, literal pieces and std::to_chars.
#include "floor_writer.h"

#include <charconv>
#include <cstring>

#include "workload.h"

namespace zolbench {

namespace {

// Builds the document in one fixed array and passes it to a callback in pieces. write_floor
// appends the head, n path elements, n rect elements and the tail. Both loops draw from one
// Workload, whose state carries over, so the order of its calls decides every coordinate and
// colour. The appending methods of Buffer do not check for room, so each element and the tail
// reserve theirs first; the head goes into a buffer that is still empty.
constexpr char kHead[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xml:space=\"preserve\" onload='Init(evt)' version=\"1.0\" baseProfile=\"full\" "
    "viewBox=\"0 0 1000 1000\">\r\n<g id=\"Page1\">\r\n";
constexpr char kTailStart[] =
    "</g>\r\n<defs>\r\n"
    "<style type=\"text/css\"><![CDATA[\r\n    text { font-kerning: none; font-feature-settings: 'kern' 0; "
    "white-space-collapse: preserve; white-space-collapse: preserve-spaces; stroke-width: ";
constexpr char kTailDirect[] = "0.0";
constexpr char kTailCompressed[] = "0";
constexpr char kTailEnd[] =
    " }\r\n]]></style>\r\n</defs>\r\n<script type=\"text/ecmascript\"><![CDATA[\r\n"
    "   var SVGDocument = null;\r\n   var SVGRoot = null;\r\n   function Init(evt) {\r\n"
    "      SVGDocument = evt.target.ownerDocument;\r\n      SVGRoot = SVGDocument.documentElement;\r\n"
    "};\r\n]]></script>\r\n</svg>\r\n";
constexpr char kHex[] = "0123456789ABCDEF";

// The longest element the workload makes, with room to spare.
constexpr size_t kElementRoom = 256;

class Buffer {
 public:
  Buffer(FloorOutput output, void* context) : output_(output), context_(context) {}

  // Hands the buffer on when fewer than `room` bytes are free.
  void reserve(size_t room) {
    // After a flush the whole array is free, so `room` must not exceed kFloorBuffer. With 65300
    // bytes used, 236 are free, and a request for 256 flushes first.
    if (kFloorBuffer - used_ < room) flush();
  }
  template <size_t N>
  void put(const char (&literal)[N]) {
    // N counts the literal's closing null, which must stay out of the output: put("L") has N = 2
    // and appends one byte.
    std::memcpy(data_ + used_, literal, N - 1);
    used_ += N - 1;
  }
  void number(int32_t value) {
    // std::to_chars writes no closing null and returns the end of the digits, whose distance from
    // data_ is the new fill.
    used_ = static_cast<size_t>(std::to_chars(data_ + used_, data_ + kFloorBuffer, value).ptr - data_);
  }
  void color(Rgb c) {
    char* p = data_ + used_;
    p[0] = '#';
    // The shift falls from 20 to 0 in steps of 4, highest digit first: 0x2A6F1B gives 2, A, 6, F,
    // 1, B.
    for (int i = 0; i < 6; ++i) p[1 + i] = kHex[(c >> (20 - 4 * i)) & 0xF];
    used_ += 7;
  }
  void flush() {
    if (used_ > 0) output_(context_, data_, used_);
    used_ = 0;
  }

 private:
  FloorOutput output_;
  void* context_;
  size_t used_ = 0;
  char data_[kFloorBuffer];
};

}  // namespace

void write_floor(int64_t n, FloorText text, FloorOutput output, void* context) {
  Buffer b(output, context);
  b.put(kHead);
  Workload workload;
  for (int64_t i = 0; i < n; ++i) {
    const Line l = workload.line();
    // A line of no length (both ends the same) is drawn one unit wide.
    const int32_t x2 = l.x1 == l.x2 && l.y1 == l.y2 ? l.x2 + 1 : l.x2;
    b.reserve(kElementRoom);
    b.put("<path d=\"M");
    b.number(l.x1);
    b.put(" ");
    b.number(l.y1);
    b.put("L");
    b.number(x2);
    b.put(" ");
    b.number(l.y2);
    b.put("\" style=\"stroke: ");
    b.color(l.color);
    b.put("; stroke-width: 1; fill: none; \"/>\r\n");
  }
  for (int64_t i = 0; i < n; ++i) {
    const Box r = workload.box();
    b.reserve(kElementRoom);
    b.put("<rect x=\"");
    b.number(r.x);
    b.put("\" y=\"");
    b.number(r.y);
    b.put("\" width=\"");
    b.number(r.width);
    b.put("\" height=\"");
    b.number(r.height);
    b.put("\" style=\"fill: ");
    b.color(r.color);
    b.put("; stroke: ");
    b.color(r.color);
    b.put("; fill-rule: evenodd; \"/>\r\n");
  }
  // kTailDirect is the longer of the two middle pieces, so this room covers either text.
  b.reserve(sizeof kTailStart + sizeof kTailDirect + sizeof kTailEnd);
  b.put(kTailStart);
  if (text == FloorText::kDirect)
    b.put(kTailDirect);
  else
    b.put(kTailCompressed);
  b.put(kTailEnd);
  // Hands on what the last reserve left behind, the tail included.
  b.flush();
}

}  // namespace zolbench
