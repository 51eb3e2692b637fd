// What a call's own line adds to the driver's answer: an opening refused
// for a page the document cannot write, the warnings of a call the driver
// took but that does not do what it asked (a colour handle the colour list
// does not hold, an image part that lies past the image, a character of
// several bytes measured by its first, a page turned that keeps its size,
// a hot spot no pointer reaches), and the advice
// a failure's report adds (a drawing call after an opening for queries
// only, an image larger than the image writer scales to).
#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstdio>

#include "host/images.h"
#include "host/status.h"
#include "host_images.h"
#include "host_options.h"
#include "player_state.h"

namespace svgplay::replay {

namespace {

// The rows the button bar adds below every page (the document's view box
// holds a page and its bar).
constexpr int64_t kButtonBarRows = 21;

// Where a hot-spot area encloses nothing, in words ("" where it encloses
// something): a rectangle (shape RECT, or two points without a shape) of
// no width or height, or a polygon whose points lie on one line (one
// point among them).
std::string unreachable_area(const Call& call) {
  const std::vector<int64_t>& p = call.arg("points").list;
  const size_t count = p.size() / 2;
  if (count == 0) return "";
  const auto point = [&](size_t k) {
    return std::string("(").append(std::to_string(p[2 * k])).append(", ").append(std::to_string(p[2 * k + 1])).append(")");
  };
  std::string shape = call.arg("shape").text;
  for (char& c : shape) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (shape.empty()) shape = count == 2 ? "RECT" : "POLY";
  if (shape == "RECT") {
    if (count < 2) return "its rectangle has the one corner " + point(0);
    if (p[0] != p[2] && p[1] != p[3]) return "";
    return "its rectangle from " + point(0) + " to " + point(1) + " has no " + (p[0] == p[2] ? "width" : "height");
  }
  size_t other = 1;  // the first point not on the first
  while (other < count && p[2 * other] == p[0] && p[2 * other + 1] == p[1]) ++other;
  if (other == count) return count == 1 ? "its area is the one point " + point(0) : "its points are all " + point(0);
  // 32-bit points: the cross products take 67 bits.
  using Wide = __int128;
  const Wide dx = p[2 * other] - p[0], dy = p[2 * other + 1] - p[1];
  for (size_t k = other + 1; k < count; ++k)
    if (dx * (p[2 * k + 1] - p[1]) != dy * (p[2 * k] - p[0])) return "";
  return "its points lie on one line, from " + point(0) + " through " + point(other);
}

}  // namespace

std::string Player::open_refusal(const Call& open) {
  const Value& height = open.arg("height");
  if (!height.given || height.number <= INT32_MAX - kButtonBarRows) return "";
  if (!control_buttons_on(host_, print_options(host_).printer)) return "";
  return "open: height=" + std::to_string(height.number) +
         " with the control buttons leaves the 32 bits the document's sizes are written in: a page and its button "
         "bar of " + std::to_string(kButtonBarRows) + " rows are at most " + std::to_string(INT32_MAX) +
         " high (give a height of at most " + std::to_string(INT32_MAX - kButtonBarRows) + ")";
}

std::string Player::failure_advice(const Call& call, int32_t status) {
  // A document opened for queries only has no output: every call that
  // writes answers that no document is open.
  if (status == kNoDocument && query_open_line_ != 0)
    return "; the open on line " + std::to_string(query_open_line_) +
           " opened the device for queries only (query=yes, or flags holding 1): the fonts and the query calls serve, "
           "but nothing is drawn (open without it to draw)";
  // An image asked for at a size past the image writer's.
  if (status == kImageSize && call.spec->id == CallId::BeginImage) {
    const ImageRecord& record = image_of(call.arg("image")).record;
    if (record.requested_width <= 0 && record.requested_height <= 0) return "";
    int32_t width = 0, height = 0;
    image_written_size(&record, &width, &height);
    if (width <= kImageWriterLargestSide && height <= kImageWriterLargestSide &&
        int64_t{width} * height <= kImageWriterLargestArea)
      return "";
    return "; image-size asked for " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, and the image writer scales to at most " + std::to_string(kImageWriterLargestSide) +
           " pixels a side and " + std::to_string(kImageWriterLargestArea) +
           " pixels in all (8192 x 8192): ask for a smaller size";
  }
  return "";
}

void Player::warn_after(const Call& call) {
  switch (call.spec->id) {
    case CallId::Color:
    case CallId::Background: {
      // A handle given by its number that the colour list does not hold
      // leaves the colour as it was.
      const Value& color = call.arg("color");
      if (!color.is_number || device_->record()->dcb == nullptr) return;
      uint16_t rgb[3] = {0, 0, 0};
      if (dev().yugdqcl(handle_, color.number, rgb) != kUnknownColor) return;
      std::fprintf(err_,
                   "%s: warning: %s %" PRId64 ": the colour list holds no handle %" PRId64
                   ", so the %s stays as it was (define-color gives a colour its handle; give the colour's name)\n",
                   where(call).c_str(), call.spec->name, color.number, color.number,
                   call.spec->id == CallId::Color ? "drawing colour" : "background");
      return;
    }
    case CallId::CharMetrics: {
      // One character of several bytes (the parse refuses a second one):
      // the driver reads its first byte alone.
      const std::string& ch = call.arg("char").text;
      if (ch.size() < 2) return;
      char first[8];
      std::snprintf(first, sizeof first, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(ch[0])));
      const std::string shown = printable_text(ch);
      std::fprintf(err_,
                   "%s: warning: char-metrics \"%s\": the driver measures one byte of the host's text, and the "
                   "character has %zu, so these are the metrics of the byte %s alone (text-extent \"%s\" measures "
                   "the character: its width is the advance)\n",
                   where(call).c_str(), shown.c_str(), ch.size(), first, shown.c_str());
      return;
    }
    case CallId::Open: {
      // A turn exchanges the paper's sides; a side given above 0 is the
      // page's whatever the paper's, so with both given nothing turns.
      const int64_t flags = call.arg("flags").number;
      const int32_t orientation = device_->record()->orientation;
      const bool turns = (flags & 2) != 0 ? orientation != 1 && orientation != 3
                                          : (flags & 4) != 0 && orientation != 0 && orientation != 2;
      const int64_t width = call.arg("width").number, height = call.arg("height").number;
      if (!turns || width <= 0 || height <= 0 || (flags & 1) != 0 || call.arg("query").number != 0) return;
      std::fprintf(err_,
                   "%s: warning: open: flags=%" PRId64 " turns the paper, but width=%" PRId64 " and height=%" PRId64
                   " are the page's size whatever the paper's, so the page stays %" PRId64 " x %" PRId64
                   " (for a page on its side give width=%" PRId64 " height=%" PRId64 ")\n",
                   where(call).c_str(), flags, width, height, width, height, height, width);
      return;
    }
    case CallId::Link:
    case CallId::Tooltip: {
      const std::string reach = unreachable_area(call);
      if (reach.empty()) return;
      std::fprintf(err_, "%s: warning: %s: %s, which no pointer can reach, so its %s (an area is two corners, "
                         "points=X1,Y1,X2,Y2, or three points or more of a polygon that are not on one line)\n",
                   where(call).c_str(), call.spec->name, reach.c_str(),
                   call.spec->id == CallId::Tooltip ? "tooltip never shows" : "link is never followed");
      return;
    }
    case CallId::BeginImage: {
      // The size the definition has, which a part to show must begin in.
      HostImage& image = image_of(call.arg("image"));
      image_written_size(&image.record, &image.written_width, &image.written_height);
      return;
    }
    case CallId::DrawImage: {
      const HostImage& image = image_of(call.arg("image"));
      const int64_t x = call.arg("source-x").number, y = call.arg("source-y").number;
      if ((x <= 0 && y <= 0) || image.written_width <= 0) return;
      std::string past;
      if (x >= image.written_width) past = "source-x=" + std::to_string(x);
      if (y >= image.written_height)
        past += (past.empty() ? "source-y=" : " and source-y=") + std::to_string(y);
      if (past.empty()) return;
      std::fprintf(err_,
                   "%s: warning: draw-image %s: %s lies past the image, which is written %d x %d pixels, so nothing "
                   "of it shows (a part begins inside the image: source-x 0 to %d, source-y 0 to %d)\n",
                   where(call).c_str(), printable_text(call.arg("image").text).c_str(), past.c_str(),
                   image.written_width, image.written_height, image.written_width - 1, image.written_height - 1);
      return;
    }
    default: return;
  }
}

}  // namespace svgplay::replay
