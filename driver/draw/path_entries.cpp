// The primitive entries: dots, moves, draws and lines, which go on in the
// open path, and rectangles, arcs and pies, which the shape writers write.
//
// Every entry runs under the entry guard (writer/entry_guard.h): kNoDocument
// without an open document, the recorded failure, unchanged and without
// writing, once the document holds one. Otherwise it finishes what earlier calls left pending (the path
// entries only what a path must not continue: an element waiting for its
// end or fill, an aggregate's translated group; the shape entries
// everything), hands its values to its writer, and answers 0, or the
// failure the writer recorded.
#include "binding/entries.h"
#include "draw/path_writers.h"
#include "draw/shape_writers.h"
#include "host/coordinates.h"
#include "writer/entry_guard.h"

namespace zolpdsvg {

using namespace zolhost;

int32_t yugdot(DeviceHandle* h, int32_t x, int32_t y) {
  return enter_drawing(h, PendingForm::kBeforePath, true, [=](SvgWriter* W) { svg_dot(W, x, y); });
}

// A move alone draws nothing: a document of moves stays empty.
int32_t yugmove(DeviceHandle* h, int32_t x, int32_t y) {
  return enter_drawing(h, PendingForm::kBeforePath, false, [=](SvgWriter* W) { svg_move(W, x, y); });
}

int32_t yugdraw(DeviceHandle* h, int32_t x, int32_t y) {
  return enter_drawing(h, PendingForm::kBeforePath, true, [=](SvgWriter* W) { svg_draw(W, x, y); });
}

// The line's ends are 16-bit (host/coordinates.h): the line takes each
// value's low 16 bits, signed.
int32_t yugline(DeviceHandle* h, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return enter_drawing(h, PendingForm::kBeforePath, true, [=](SvgWriter* W) {
    AggregateLine line{low16(x1), low16(y1), low16(x2), low16(y2)};
    svg_line(W, &line);
  });
}

int32_t yugrect(DeviceHandle* h, int32_t x, int32_t y, int32_t width, int32_t height, int32_t fill) {
  return enter_drawing(h, PendingForm::kUngated, true, [=](SvgWriter* W) { svg_rect(W, x, y, width, height, fill); });
}

int32_t yugarc(DeviceHandle* h, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1, int32_t angle2,
               int32_t code) {
  return enter_drawing(h, PendingForm::kUngated, true,
               [=](SvgWriter* W) { svg_arc(W, x, y, rx, ry, angle1, angle2, code); });
}

// The pie's path is left to wait for its fill (the fill branch of the next
// close-pending step), not for a stroke.
int32_t yugpie(DeviceHandle* h, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1, int32_t angle2) {
  return enter_drawing(h, PendingForm::kUngated, true, [=](SvgWriter* W) {
    svg_pie(W, x, y, rx, ry, angle1, angle2);
    W->element.path_open = 0;
  });
}

}  // namespace zolpdsvg
