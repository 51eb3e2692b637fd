// The primitive entries: dots, moves, draws and lines, which go on in the
// open path, and rectangles, arcs and pies, which the shape writers write.
//
// Every entry answers kNoDocument without an open document and the
// recorded failure, unchanged and without writing, once the document holds
// one. Otherwise it finishes what earlier calls left pending (the path
// entries only what a path must not continue: an element waiting for its
// end or fill, an aggregate's translated group; the shape entries
// everything), hands its values to its writer, and answers 0, or the
// failure the writer recorded.
#include "binding/entries.h"
#include "document/lifecycle.h"
#include "document/pending_element.h"
#include "draw/path_writers.h"
#include "draw/shape_writers.h"

namespace zolpdsvg {

namespace {

// The writer of the open document, its pending element finished in `form`;
// null, with the entry's answer in *answer, when there is no document or it
// holds a failure.
SvgWriter* begin_drawing(DeviceHandle* h, PendingForm form, int32_t* answer) {
  SvgDCB* dcb = dcb_of(h);
  if (dcb == nullptr) {
    *answer = kNoDocument;
    return nullptr;
  }
  SvgWriter* W = &dcb->writer;
  if (W->error != 0) {
    *answer = W->error;
    return nullptr;
  }
  close_pending(W, form);
  return W;
}

// Marks the document as drawn on; the entry's answer.
int32_t drawn(SvgWriter* W) {
  W->nothing_drawn = 0;
  return W->error;
}

}  // namespace

int32_t yugdot(DeviceHandle* h, int32_t x, int32_t y) {
  int32_t answer = 0;
  SvgWriter* W = begin_drawing(h, PendingForm::kBeforePath, &answer);
  if (W == nullptr) return answer;
  svg_dot(W, x, y);
  return drawn(W);
}

int32_t yugmove(DeviceHandle* h, int32_t x, int32_t y) {
  int32_t answer = 0;
  SvgWriter* W = begin_drawing(h, PendingForm::kBeforePath, &answer);
  if (W == nullptr) return answer;
  svg_move(W, x, y);
  return W->error;  // a move alone draws nothing
}

int32_t yugdraw(DeviceHandle* h, int32_t x, int32_t y) {
  int32_t answer = 0;
  SvgWriter* W = begin_drawing(h, PendingForm::kBeforePath, &answer);
  if (W == nullptr) return answer;
  svg_draw(W, x, y);
  return drawn(W);
}

int32_t yugline(DeviceHandle* h, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  int32_t answer = 0;
  SvgWriter* W = begin_drawing(h, PendingForm::kBeforePath, &answer);
  if (W == nullptr) return answer;
  // The host's coordinates are 16-bit: each value's low 16 bits, signed.
  AggregateLine line{static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                     static_cast<int16_t>(y2)};
  svg_line(W, &line);
  return drawn(W);
}

int32_t yugrect(DeviceHandle* h, int32_t x, int32_t y, int32_t width, int32_t height, int32_t fill) {
  int32_t answer = 0;
  SvgWriter* W = begin_drawing(h, PendingForm::kUngated, &answer);
  if (W == nullptr) return answer;
  svg_rect(W, x, y, width, height, fill);
  return drawn(W);
}

int32_t yugarc(DeviceHandle* h, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1, int32_t angle2,
               int32_t code) {
  int32_t answer = 0;
  SvgWriter* W = begin_drawing(h, PendingForm::kUngated, &answer);
  if (W == nullptr) return answer;
  svg_arc(W, x, y, rx, ry, angle1, angle2, code);
  return drawn(W);
}

int32_t yugpie(DeviceHandle* h, int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t angle1, int32_t angle2) {
  int32_t answer = 0;
  SvgWriter* W = begin_drawing(h, PendingForm::kUngated, &answer);
  if (W == nullptr) return answer;
  svg_pie(W, x, y, rx, ry, angle1, angle2);
  // The pie's path waits for its fill, through the fill branch.
  W->path_open = 0;
  return drawn(W);
}

}  // namespace zolpdsvg
