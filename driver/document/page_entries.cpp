// The page entries: begin page (`yugeras`), origin (`yugorgn`) and end of
// page (`yugflsh`).
#include <cstring>

#include "binding/graphics_blocks.h"
#include "binding/entries.h"
#include "binding/text_helpers.h"
#include "document/lifecycle.h"
#include "host/link_areas.h"
#include "host/pictures.h"
#include "interactive/paging_buttons.h"
#include "writer/entry_guard.h"
#include "writer/page_group.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

void default_page_name(SvgWriter* W) {
  std::memcpy(W->page.name, kUnnamedPageKey, sizeof kUnnamedPageKey - 1);
  W->page.name_len = sizeof kUnnamedPageKey - 1;
}

// Copies `length` characters (held to 0 .. room) into a field.
int32_t copy_held(char* field, int32_t room, const char* text, int32_t length) {
  if (length < 0 || text == nullptr) length = 0;
  if (length > room) length = room;
  if (length > 0) std::memcpy(field, text, static_cast<size_t>(length));
  return length;
}

// The name and description of the page that begins: the picture's name
// (or its member name, else "PLOTR") and, when the options ask for it, its
// description.
void take_page_name(const DeviceRecord* device, SvgWriter* W) {
  GsublibRecord* gsublib = document_gsublib(device);
  if (gsublib == nullptr) {
    default_page_name(W);
    return;
  }
  const PictureRecord* picture = gsublib->picture;
  constexpr auto kNameRoom = static_cast<int32_t>(sizeof W->page.name);
  if (picture != nullptr && picture->name != nullptr && picture->name->has_name != 0) {
    W->page.name_len =
        static_cast<int16_t>(copy_held(W->page.name, kNameRoom, picture->name->text, picture->name->length));
  } else if (picture != nullptr && picture->member != nullptr) {
    const char* member = picture->member->member;
    W->page.name_len = static_cast<int16_t>(copy_held(W->page.name, kNameRoom, member, wzstrip(member, 8)));
  } else {
    default_page_name(W);
  }
  if (picture != nullptr && picture->description != nullptr && gsublib->options != nullptr &&
      (gsublib->options->page_flags & kCopyPageDescription) != 0) {
    W->page.description_len = copy_held(W->page.description, static_cast<int32_t>(sizeof W->page.description),
                                        picture->description->text, picture->description->length);
  }
}

}  // namespace

void yugeras(DeviceHandle* h) {
  enter_output(h, [h](SvgDCB* dcb) {
    // A page begun after an ended one is a page of its own, drawn on or not.
    resume_page(&dcb->writer);
    take_page_name(h->device_record, &dcb->writer);
    return kOk;
  });
}

void yugorgn(DeviceHandle* h, int32_t x, int32_t y) {
  enter(h, [&](SvgDCB*) {
    h->device_record->status.origin_x = x;
    h->device_record->status.origin_y = y;
    return kOk;
  });
}

void yugflsh(DeviceHandle* h) {
  enter_output(h, [&](SvgDCB* dcb) {
    SvgWriter* W = &dcb->writer;
    // A page ended twice in a row: the blank page between is a page too.
    resume_page(W);
    W->page.offset = next_page_offset(W);
    close_pending(W, PendingForm::kUngated);
    svg_reset_column(W);
    // The bar is written once it is known whether another page follows.
    if (W->interactive.control_buttons == 1) W->page.owed_bar = write_paging_buttons;
    // Hot spots the link areas' data set did not give are lost: the
    // document keeps the failure for its end, which delivers nothing.
    if (const int32_t status = page_hot_spots(h->device_record, W, false); status != 0) {
      if (W->outcome.stored == 0) W->outcome.stored = status;
      keep_failure(&W->outcome, status);
    }
    W->page.ended = 1;
    return kOk;
  });
}

}  // namespace zolpdsvg
