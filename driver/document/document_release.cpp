// Releasing a document's records.
#include "document/document_release.h"

#include <cstring>

#include "binding/graphics_blocks.h"
#include "binding/pool_memory.h"
#include "document/color_list.h"
#include "fonts/font_setup.h"
#include "output/output.h"
#include "writer/document_stream.h"

namespace zolpdsvg {

using namespace zolhost;

// Does nothing for a null `dcb`. The control block itself goes last, since every earlier step
// reads its fields.
void release_document(DeviceRecord* device, SvgDCB* dcb) {
  if (dcb == nullptr) return;
  SvgWriter* W = &dcb->writer;
  // A writer without an environment of its own falls back to the device's, so the blocks can still
  // be returned to a pool.
  PoolObject* pool = env_pool(W->env != nullptr ? W->env : device->env);
  if (W->iocb != nullptr) {
    yugpcls(W->iocb, 0);
    W->iocb = nullptr;
  }
  release_document_stream(W, pool);
  if (W->document.data != nullptr) free_block(pool, W->document.data);
  W->document = DocumentBuffer{};
  if (W->element.polygon_points != nullptr) free_block(pool, W->element.polygon_points);
  W->element.polygon_points = nullptr;
  if (W->text_buffer != nullptr) free_block(pool, W->text_buffer);
  W->text_buffer = nullptr;
  ReleaseColorList(dcb);
  svg_free_fonts(device, dcb);
  device->status.font = nullptr;
  // A device that already points at another document keeps it.
  if (dcb_of(device) == dcb) publish_dcb(device, nullptr);
  // Must precede the free below: anchor and slot are read from `dcb`.
  untie_record(dcb->tie_anchor, dcb->tie_slot);
  free_block(pool, dcb);
}

// Registers `svgdocln` with the device, not the document, as the record; `svgdocln` later checks
// the anchor and slot kept in `dcb`.
bool tie_document(DeviceRecord* device, SvgDCB* dcb) {
  return tie_record(&svgdocln, device, &dcb->tie_anchor, &dcb->tie_slot);
}

ControlBlockAnchor* svgdocln(ControlBlockAnchor* anchor, int32_t slot) {
  auto* device = static_cast<DeviceRecord*>(slot_record(anchor, slot));
  SvgDCB* dcb = device != nullptr ? dcb_of(device) : nullptr;
  // Releases only a document whose tag matches and which is tied at this very anchor and slot;
  // otherwise just the slot is untied.
  if (dcb != nullptr && std::memcmp(dcb->tag, kSvgDcbTag, sizeof dcb->tag) == 0 && dcb->tie_anchor == anchor &&
      dcb->tie_slot == slot) {
    release_document(device, dcb);
  } else {
    untie_record(anchor, slot);
  }
  return anchor;
}

}  // namespace zolpdsvg
