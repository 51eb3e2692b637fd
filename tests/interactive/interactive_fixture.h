// Hot spots written on a writer of their own (the markup of one call,
// exactly) and in whole documents (read back and checked sound).
#pragma once

#include <gtest/gtest.h>

#include <regex>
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
    "<rect x=\"10\" y=\"20\" width=\"100\" height=\"50\" style=\"fill: #FFFFFF; opacity:0 \">\r\n";
inline const std::string kRectEnd = "</rect>\r\n";

// The names of the carrier elements.
inline const char* const kCarrierPattern = "feFuncA|feFuncB|feFuncG|feFuncR|feFlood|feBlend|feOffset|feTile|feMerge";

// What is wrong with the host texts of a document's hot-spot markup: a CR
// or LF inside an xlink:href or target value or inside a carrier's
// content, a NUL anywhere. Empty when nothing.
inline std::string hot_spot_text_error(const std::string& text) {
  if (text.find('\0') != std::string::npos) return "a NUL byte";
  static const std::regex value(R"re((xlink:href|target)="([^"]*)")re");
  for (std::sregex_iterator i(text.begin(), text.end(), value), end; i != end; ++i)
    if ((*i)[2].str().find_first_of("\r\n") != std::string::npos) return "a line break inside " + (*i)[0].str();
  static const std::regex carrier(std::string("<(") + kCarrierPattern + ")>([^<]*)</\\1>");
  for (std::sregex_iterator i(text.begin(), text.end(), carrier), end; i != end; ++i) {
    const std::string content = (*i)[2].str();
    if (content.find_first_of("\r\n") != std::string::npos) return "a line break inside " + (*i)[0].str();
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
