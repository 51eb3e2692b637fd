// Hot spots written on a writer of their own (the markup of one call,
// exactly) and in whole documents (read back and checked sound).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../lifecycle/lifecycle_fixture.h"
#include "../writer/writer_fixture.h"
#include "interactive/hot_spots.h"

namespace zoltest {

using zolhost::LinkAreaPoint;

// The corners (10, 20) and (110, 70) and the rectangle they make.
inline const std::vector<LinkAreaPoint> kCorners = {{10, 20}, {110, 70}};
inline const std::string kRect =
    "<rect x=\"10\" y=\"20\" width=\"100\" height=\"50\" style=\"fill: none; stroke: none; pointer-events: visibleFill \">\r\n";
inline const std::string kRectEnd = "</rect>\r\n";

// The names of the carrier elements.
inline const char* const kCarriers[] = {"feFuncA", "feFuncB", "feFuncG", "feFuncR", "feFlood",
                                        "feBlend", "feOffset", "feTile", "feMerge"};

// What is wrong with the host texts of a document's hot-spot markup: a CR
// or LF inside an xlink:href or target value or inside a carrier's
// content, a NUL anywhere. Empty when nothing.
inline std::string hot_spot_text_error(const std::string& text) {
  if (text.find('\0') != std::string::npos) return "a NUL byte";
  const auto between = [&](const std::string& open, const std::string& close) -> std::string {
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
      const size_t from = at + open.size();
      const size_t end = text.find(close, from);
      if (end == std::string::npos) return "no end to " + open;
      if (text.find_first_of("\r\n", from) < end) return "a line break inside " + text.substr(at, end - at);
    }
    return "";
  };
  for (const char* attribute : {" xlink:href=\"", " target=\""}) {
    const std::string problem = between(attribute, "\"");
    if (!problem.empty()) return problem;
  }
  for (const char* name : kCarriers) {
    const std::string problem = between(std::string("<") + name + ">", std::string("</") + name + ">");
    if (!problem.empty()) return problem;
  }
  return "";
}

// One hot spot on a bare writer: the text it writes.
class HotSpotWriter : public WriterFixture {
 protected:
  void SetUp() override { start(kDirect); }

  std::string hot_spot(const std::string& text, const std::vector<LinkAreaPoint>& points = kCorners,
                       const char* shape = "RECT", int16_t flag = 0) {
    clear_written();
    lines_ = zolpdsvg::svg_tooltips(W, text.data(), static_cast<int32_t>(text.size()), shape, points.data(),
                                    static_cast<int32_t>(points.size()), flag);
    return written();
  }
  int32_t lines_ = -1;
};

}  // namespace zoltest
