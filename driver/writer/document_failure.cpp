// The document's failure status as the entries' wrapper reads and names it
// (binding/entry_refusal.h declares both routines).
#include "binding/entry_refusal.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

int32_t document_failure(zolhost::DeviceRecord* device) {
  const SvgDCB* dcb = dcb_of(device);
  return dcb != nullptr ? dcb->writer.error : 0;
}

void replace_document_failure(zolhost::DeviceRecord* device, int32_t derived, int32_t refusal) {
  SvgDCB* dcb = dcb_of(device);
  if (dcb != nullptr && dcb->writer.error == derived) dcb->writer.error = refusal;
}

}  // namespace zolpdsvg
