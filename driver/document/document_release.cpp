// Releasing a document's records.
#include "document/document_release.h"

#include "binding/pool_memory.h"
#include "document/color_list.h"
#include "fonts/font_setup.h"
#include "output/output.h"
#include "writer/document_stream.h"

namespace zolpdsvg {

using namespace zolhost;

void release_document(DeviceRecord* device, SvgDCB* dcb) {
  if (dcb == nullptr) return;
  SvgWriter* W = &dcb->writer;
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
  if (device->dcb == dcb) device->dcb = nullptr;
  free_block(pool, dcb);
}

}  // namespace zolpdsvg
