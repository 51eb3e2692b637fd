// The entry guard: the one check every entry under the sticky-status rule
// makes before it does anything.
//
// Every entry of the module's vectors passes the door first
// (document/entry_door.h, Refusing<entry>): a call from a thread the
// device's host does not serve, or while that host serves no longer the
// thread it served at the document's opening, is refused by name there
// (kOtherThread, kHostNotCurrent, kNoHost) and changes nothing, and a
// document that keeps a failure (document_outcome.h: a refusal, a page
// entry's failure, the link areas' data set's, a failure for want of a
// resource) answers it from every entry but its end and the releases. Only then does this guard see the call. Which
// entries consult what:
//
//   entry                                         door  guard
//   drawing (dot, move, draw, line, rectangle,    yes   yes
//     arc, pie, text, aggregate, images), the
//     setters (colour, line style, font), clip,
//     get text font, character query, text
//     extent, load colours
//   page (begin and end of page, origin)          yes   yes (answers nothing)
//   end of document                               yes   no (it ends a document
//                                                       refused to its end)
//   queries, the other colour- and font-list      yes   no
//     entries, aggregate building, geometry,
//     background, mode, pixel block transfer,
//     the user-aggregate routines (bounding
//     box: null when refused), opening
//   device information, device status,            no    no (an address in the
//     no-operation                                      device record, or none)
//
// The guard's rule: without an open document (no driver control block, or
// one already ended) an entry answers kNoDocument and changes nothing; once
// the document holds a stored failure (document_outcome.h), the entries
// the table marks answer that status unchanged and do nothing; the page
// entries, which answer nothing, do nothing; the end of the document answers
// it and delivers nothing (document/document_end.cpp). A document opened for
// queries only has no output: the entries that write (drawing, page, colour
// and line-style entries) treat it as no open document, and the queries and
// font entries serve it.
#pragma once

#include <cstdint>

#include "writer/page_group.h"
#include "writer/pending_element.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Runs `body(dcb)` for the open document behind `device` (a device handle
// or a device record) and answers what it answers; answers kNoDocument
// without an open document and the stored failure, with `body` not run,
// once the document holds one. An entry that answers nothing calls it the
// same way and drops the answer.
template <typename Device, typename Body>
int32_t enter(Device* device, Body body) {
  SvgDCB* dcb = dcb_of(device);
  if (dcb == nullptr) return kNoDocument;
  if (dcb->writer.outcome.stored != 0) return dcb->writer.outcome.stored;
  return body(dcb);
}

// The same for an entry that writes: without an output (a document opened
// for queries only) it answers kNoDocument and `body` is not run.
template <typename Device, typename Body>
int32_t enter_output(Device* device, Body body) {
  return enter(device, [&](SvgDCB* dcb) { return dcb->writer.iocb != nullptr ? body(dcb) : kNoDocument; });
}

// A drawing entry under the guard: finishes what earlier calls left pending
// in `form`, opens the next page's group after an ended page, hands the
// writer to `write`, marks the document as drawn on (unless `drawing` is
// false: a move alone draws nothing) and answers the stored failure.
template <typename Write>
int32_t enter_drawing(zolhost::DeviceHandle* h, PendingForm form, bool drawing, Write write) {
  return enter_output(h, [&](SvgDCB* dcb) {
    SvgWriter* W = &dcb->writer;
    close_pending(W, form);
    resume_page(W);
    write(W);
    if (drawing) W->nothing_drawn = 0;
    return W->outcome.stored;
  });
}

}  // namespace zolpdsvg
