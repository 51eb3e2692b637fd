// The attribute entries (geometry, background, colour, mode, line style,
// font), the font attribute query and the small device entries
// (information, status, clip, pixel block transfer).
#include <cstring>

#include "binding/entries.h"
#include "binding/host_calls.h"
#include "document/lifecycle.h"
#include "fonts/font_record.h"
#include "host/fonts.h"
#include "writer/entry_guard.h"
#include "writer/styles.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

// The line values are kept twice: in the device status the host reads, and
// in the writer, from which the stroke declarations are written. A value is
// taken when it differs from either copy, so that the two never stay apart.
bool differs(int32_t value, int32_t status_copy, int32_t writer_copy) {
  return value != status_copy || value != writer_copy;
}

// Bytes of a counted name field, held to its room.
int32_t name_length(int16_t length, int32_t room) { return length < 0 ? 0 : length > room ? room : length; }

// Answers one item of the font attribute query from `font` (null: no font
// record at all).
void answer(FontAttributeItem* item, const SvgFontRecord* font, bool font_given, const DeviceRecord* device) {
  // The code selects the answer in three stages: codes that never look at a font, fixed Courier
  // answers when there is no font record, then values from the record. The status is already 0 on
  // entry, so only refusals and the two fixed-status codes set it.
  const int16_t code = item->code;
  auto integer = [item](int32_t value) {
    item->value_type = kFontValueInteger;
    item->value.integer = value;
  };
  // Answers that need no font record.
  switch (code) {
    case kFontAttributeFixed6:
      integer(kFontAttributeFixed6Value);
      return;
    case kFontAttributeDeviceFlags:
      integer(device->information.flags);
      return;
    // This code and the next answer through the status alone; the value keeps what the caller had
    // there.
    case kFontAttributeStatus14:
      item->value_type = kFontValueInteger;
      item->status = kFontAttributeStatus14Value;
      return;
    case kFontAttributeStatus15:
      item->value_type = kFontValueInteger;
      item->status = kFontAttributeStatus15Value;
      return;
    default:
      break;
  }
  if (font == nullptr) {
    switch (code) {
      case kFontAttributeFamily: integer(kFamilyCourier); return;
      case kFontAttributeFamilyName:
        item->value_type = kFontValueText;
        // Seven characters are copied, without a terminating NUL.
        if (item->text != nullptr) std::memcpy(item->text, "Courier", 7);
        return;
      case kFontAttributeCharset: integer(kCharsetDefault); return;
      case kFontAttributeStyle: integer(kStyleRegular); return;
      case kFontAttributeWeight: integer(kWeightNormal); return;
      default:
        // Nothing to answer from: no document, or no default font record yet.
        item->status = kFontAttributeRequest;
        return;
    }
  }
  constexpr auto kNameRoom = static_cast<int32_t>(sizeof font->typeface);
  switch (code) {
    case kFontAttributeFamily: integer(font->actual.family); return;
    case kFontAttributeFamilyName: {
      item->value_type = kFontValueText;
      const int32_t length = name_length(font->family_name_len, kNameRoom);
      if (item->text != nullptr && length > 0) std::memcpy(item->text, font->family_name, static_cast<size_t>(length));
      return;
    }
    case kFontAttributeCharset: integer(font->actual.charset_id); return;
    // A font passed by the caller answers with the size in its actual values, while the default
    // font answers with the size kept in the record itself.
    case kFontAttributeSize: integer(font_given ? font->actual.size : font->size); return;
    case kFontAttributeStyle: integer(font->actual.style); return;
    case kFontAttributeWeight: integer(font->actual.weight); return;
    case kFontAttributeAverageWidth: integer(font->avg_width); return;
    case kFontAttributeAscent: integer(font->ascent); return;
    case kFontAttributeDescent: integer(font->descent); return;
    case kFontAttributeHeight: integer(font->height); return;
    case kFontAttributeMaxAdvance: integer(font->max_width2); return;
    case kFontAttributeAscender: integer(font->ascender); return;
    case kFontAttributeTypeface: {
      const int32_t length = name_length(font->typeface_len, kNameRoom);
      // On entry value.integer is the room at item->text, on return the length of the name, so the
      // test must come before the assignment below. With room 8 and an 11-character name nothing
      // is copied, the status reports the refusal and the value becomes 11, which tells the caller
      // how much room to bring.
      if (item->value.integer < length) {
        item->status = kFontAttributeRequest;
      } else if (item->text != nullptr && length > 0) {
        std::memcpy(item->text, font->typeface, static_cast<size_t>(length));
      }
      item->value_type = kFontValueText;
      item->value.integer = length;
      return;
    }
    case kFontAttributeReserved17:
      item->value_type = kFontValueWide;
      item->value.wide = font->query_value17;
      return;
    case kFontAttributeReserved18:
      item->value_type = kFontValueWide;
      item->value.wide = font->query_value18;
      return;
    // A code within the range but without a case here leaves the item as it was, with status 0.
    // The same code without a font record is refused instead.
    default:
      return;
  }
}

}  // namespace

// Geometry is only logged; neither the device status nor the writer changes.
int32_t yuggeom(DeviceHandle* h, int32_t a, int32_t b, int32_t c, int32_t d) {
  ypsnlog(h->device_record->env, "zolpdsvg:Geometry: %i, %i, %i, %i", a, b, c, d);
  return 0;
}

// The background is kept only in the device status, so this works without an open document.
// yugdrcl later compares it with the handles it releases.
int32_t yugback(DeviceHandle* h, int64_t color) {
  h->device_record->status.background = color;
  return 0;
}

int32_t yugmode(DeviceHandle* h, int32_t mode) {
  h->device_record->status.mode = mode;
  return 0;
}

int32_t yugsclr(DeviceHandle* h, int64_t color) {
  return enter_output(h, [&](SvgDCB* dcb) {
    // The writer is given the colour before the status copy is updated; both then name the same
    // handle, which yugdrcl and yugdmcl rely on when that colour is released or modified.
    svg_color(&dcb->writer, color);
    h->device_record->status.color = color;
    return kOk;
  });
}

int32_t yugstyl(DeviceHandle* h, int32_t width, int32_t style, int32_t cap, int32_t join) {
  return enter_output(h, [&](SvgDCB* dcb) {
    SvgWriter* W = &dcb->writer;
    // Must come before the pen fields change: whatever the writer still has pending belongs to the
    // old line values.
    close_pending(W, PendingForm::kBeforeStyleChange);
    DeviceStatus& status = h->device_record->status;
    // Widths below 1 are stored as 1 in both copies. A repeated width of 0 therefore differs from
    // the stored 1 each time and simply stores 1 again.
    if (differs(width, status.line_width, W->pen.line_width))
      status.line_width = W->pen.line_width = width > 1 ? width : 1;
    if (differs(style, status.line_style, W->pen.line_style)) status.line_style = W->pen.line_style = style;
    if (differs(cap, status.line_cap, W->pen.line_cap)) status.line_cap = W->pen.line_cap = cap;
    if (differs(join, status.line_join, W->pen.line_join)) status.line_join = W->pen.line_join = join;
    return kOk;
  });
}

int32_t yugfont(DeviceHandle* h, SvgFontRecord* font) {
  DeviceStatus& status = h->device_record->status;
  // Selecting the font already in use returns without entering the document. A null font does not
  // take this shortcut, because it stands for the default font, which is known only from the
  // document.
  if (font != nullptr && font == status.font) return 0;
  return enter(h, [&](SvgDCB* dcb) {
    status.font = font != nullptr ? font : dcb->default_font;
    return kOk;
  });
}

int32_t yugqfat(DeviceHandle* h, SvgFontRecord* font, FontAttributeItem* items, int32_t count) {
  if (count <= 0 || items == nullptr) return 0;
  SvgDCB* dcb = dcb_of(h);
  // The caller's font comes first, then the document's default. With neither, record is null and
  // `answer` falls back to its fixed values.
  const SvgFontRecord* record = font != nullptr ? font : dcb != nullptr ? dcb->default_font : nullptr;
  for (int32_t i = 0; i < count; ++i) {
    FontAttributeItem* item = &items[i];
    item->status = 0;
    // The result of the call is 0 even when items are refused; a caller has to look at the status
    // of each item. A refused code does not stop the items after it.
    if (item->code < 0 || item->code > kFontAttributeLast) {
      item->status = kFontAttributeRequest;
      continue;
    }
    answer(item, record, font != nullptr, h->device_record);
  }
  return 0;
}

// The pointer leads into the device record itself, so the caller sees the live fields, including
// the flags that the font query reports.
DeviceInformation* yuginfo(DeviceHandle* h) { return &h->device_record->information; }
// Also the live record: later calls that set colour, mode, line values or font show through a
// pointer obtained earlier.
DeviceStatus* yugstat(DeviceHandle* h) { return &h->device_record->status; }

// No clipping is done; the call only passes through `enter` and returns its result.
int32_t yugclip(DeviceHandle* h) {
  return enter(h, [](SvgDCB*) { return kOk; });
}

// Logs the two points and returns kPixelBlockTransfer for every call, moving no pixels. A null
// handle is accepted, since the handle serves only to find the environment for the log.
int32_t yugpblt(void*, int32_t x1, int32_t y1, DeviceHandle* h, int32_t x2, int32_t y2) {
  ypsnlog(h != nullptr ? h->device_record->env : nullptr, "zolpdsvg:PixelBlockTransfer %i,%i %i,%i", x1, y1, x2, y2);
  return kPixelBlockTransfer;
}

}  // namespace zolpdsvg
