// Opening a document, and releasing everything a document holds.
#include "document/opening.h"

#include <zlib.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "binding/graphics_blocks.h"
#include "binding/entries.h"
#include "binding/door_answers.h"
#include "binding/host_calls.h"
#include "binding/pool_memory.h"
#include "binding/resource_list.h"
#include "document/color_list.h"
#include "document/default_font.h"
#include "document/device_options.h"
#include "document/document_head.h"
#include "fonts/font_setup.h"
#include "document/device_defaults.h"
#include "output/output.h"
#include "registry/registry_access.h"
#include "writer/styles.h"

namespace zolpdsvg {

using namespace zolhost;

namespace {

constexpr char kDriverClass[3] = {'S', 'V', 'G'};

// Returns a block of the pool, if there is one, and clears its pointer.
template <typename T>
void release_block(PoolObject* pool, T** block) {
  if (*block != nullptr) free_block(pool, *block);
  *block = nullptr;
}

// Dots per millimetre as whole dots per inch, rounded (held to the 32-bit
// range; 0 for a value that is not a number).
int32_t dots_per_inch(double dots_per_mm) {
  return truncate32(dots_per_mm * kMillimetresPerInch + 0.5);
}

// Whole cells of `cell` pixels in `extent` pixels; at least 1.
int32_t cells(int32_t extent, int32_t cell) {
  if (cell <= 0) return 1;
  const int32_t n = extent / cell;
  return n > 1 ? n : 1;
}

// The device's name as a counted name (its length held to 0..256).
CountedName device_name(const DeviceRecord* device) {
  CountedName name{};
  int32_t length = device->device_name_length;
  if (length < 0) length = 0;
  if (length > static_cast<int32_t>(sizeof name.text)) length = sizeof name.text;
  name.length = static_cast<int16_t>(length);
  std::memcpy(name.text, device->device_name, static_cast<size_t>(length));
  return name;
}

// The printers the registry has, as the error log lists them ("'A', 'B'"),
// into `list` (room `capacity`); a list that does not fit ends in "...".
// Returns its length.
int32_t printer_list(TaskEnvironment* env, char* list, int32_t capacity) {
  RegistryKey printers = nullptr;
  if (reg_open_literal(env, nullptr, "CORE\\PRINTING\\PRINTERS", &printers) != 0) return 0;
  RegistryKeyInfo figures{};
  reg_figures(env, printers, &figures);
  int32_t length = 0;
  for (int32_t i = 0; i < figures.subkey_count; ++i) {
    char name[256];
    int32_t name_length = static_cast<int32_t>(sizeof name);
    if (yaaekey(env, printers, i, name, &name_length, kRegistryEnumFlags, 0) != 0 || name_length <= 0 ||
        name_length > static_cast<int32_t>(sizeof name))
      continue;
    // Room for the separator, the quotes, and "..." after it.
    if (length + name_length + 4 + 5 > capacity) {
      std::memcpy(list + length, ", ...", 5);
      length += 5;
      break;
    }
    if (length > 0) {
      std::memcpy(list + length, ", ", 2);
      length += 2;
    }
    list[length++] = '\'';
    std::memcpy(list + length, name, static_cast<size_t>(name_length));
    length += name_length;
    list[length++] = '\'';
  }
  yaaclos(env, printers);
  return length;
}

// The device's printer is a key of the registry: 0; else kUnknownPrinter,
// logged with the printers the registry has (a refusal of the host's is
// answered as it is).
int32_t known_printer(DeviceRecord* device, TaskEnvironment* env) {
  const CountedName name = device_name(device);
  RegistryKey key = nullptr;
  const int32_t status = yugporg(env, name.text, name.length, &key, nullptr, 0);
  if (status == 0) {
    yaaclos(env, key);
    return kOk;
  }
  if (status != kRegistryNotFound) return status;
  char list[1024];
  const int32_t length = printer_list(env, list, static_cast<int32_t>(sizeof list));
  // A name that is no key name was not looked for: the line says so, not
  // that a key it could name is missing.
  if (!printer_key_name(name.text, name.length)) {
    xpslog("ERROR: The printer name '%t' cannot be a key of CORE\\PRINTING\\PRINTERS (a printer's key name is not "
           "empty, holds no backslash and has at most %i characters): the document is not opened; the registry "
           "has %t.",
           static_cast<int32_t>(name.length), static_cast<const char*>(name.text), kPrinterNameRoom,
           length > 0 ? length : 4, length > 0 ? list : "none");
    return kUnknownPrinter;
  }
  xpslog("ERROR: The registry has no printer '%t' (no key CORE\\PRINTING\\PRINTERS\\%t): the document is not "
         "opened; it has %t.",
         static_cast<int32_t>(name.length), static_cast<const char*>(name.text), static_cast<int32_t>(name.length),
         static_cast<const char*>(name.text), length > 0 ? length : 4, length > 0 ? list : "none");
  return kUnknownPrinter;
}

// Adds one to the device record's count of openings (at most 0xFFFF; the
// host reads it and puts back 0, on the thread it serves).
void count_opening(DeviceRecord* device) {
  std::atomic_ref<uint16_t> openings(device->openings);
  uint16_t now = openings.load(std::memory_order_relaxed);
  while (now != 0xFFFF &&
         !openings.compare_exchange_weak(now, static_cast<uint16_t>(now + 1), std::memory_order_relaxed)) {
  }
}

// Ends a failed opening: releases everything it made, returns its status.
int32_t failed(DeviceRecord* device, SvgDCB* dcb, int32_t status) {
  release_document(device, dcb);
  return status;
}

// Opens the document's output into the block.
int32_t open_output(DeviceRecord* device, SvgWriter* W) {
  FileOpenOptions options{};
  W->nothing_drawn = 1;
  std::memcpy(device->driver_class, kDriverClass, sizeof kDriverClass);
  options.record_length = yugpbuffersize(device);
  options.open_mode = kOutputOpenMode;
  options.record_format = yugprecfm(device);
  options.value24 = 1;
  return yugpopn(device, &options, 0, &W->iocb);
}

// The document buffer (compression method 4 only: it passes its text to the
// writer's deflate stream) and a fresh scratch
// buffer (the one the font measurements may have made goes first).
int32_t make_buffers(SvgWriter* W, PoolObject* pool) {
  if (W->settings.compression_method == kCompressInMemory) {
    W->document.data = static_cast<uint8_t*>(vmalcp_handler(pool, kDocumentBufferSize, kAllocZeroed));
    if (W->document.data == nullptr) return kOutOfMemory;
    W->document.capacity = kDocumentBufferSize;
    W->document.length = 0;
    W->document.writer = W;
  }
  release_block(pool, &W->text_buffer);
  W->text_buffer_size = kTextBufferSize;
  W->text_buffer = static_cast<uint8_t*>(vmalcp_handler(pool, kTextBufferSize, kAllocZeroed));
  if (W->text_buffer == nullptr) {
    W->text_buffer_size = 0;
    return kOutOfMemory;
  }
  return kOk;
}

// The opening (yuggpre) but for the log line of a memory failure.
int32_t open_document(DeviceHandle* handle, int32_t width_override, int32_t height_override, int32_t flags) {
  DeviceRecord* device = handle->device_record;
  // The task's environment is the device record's; the record's serves.
  TaskEnvironment* env = device->env;
  PoolObject* pool = env_pool(env);
  // A second opening would discard the document being written: refused.
  if (SvgDCB* open = dcb_of(device)) {
    if (open->writer.iocb != nullptr) return kDocumentOpen;
    release_document(device, open);
  }
  // A refusal the host notes from here on is this opening's.
  clear_device_note(device);
  // An opening begins: counted for the host, which tells by it what was
  // given for this document from what is given for the next, whether this
  // opening succeeds or not (records.h); a thread the host refuses opens
  // nothing of its.
  if (host_refusal_now() == 0) count_opening(device);

  int32_t status = known_printer(device, env);
  if (status != kOk) return status;
  DeviceAttributes attributes;
  std::memset(&attributes, 0, sizeof attributes);
  status = yugpgda(handle, &attributes);
  if (status != kOk) return status;
  publish_device(device, &attributes, width_override, height_override, flags);

  auto* dcb = alloc_record<SvgDCB>(pool);
  if (dcb == nullptr) return kOutOfMemory;
  std::memcpy(dcb->tag, kSvgDcbTag, sizeof dcb->tag);
  // The identity under which the host serves this thread: the door refuses
  // the document's entries under any other (document/entry_door.h).
  status = take_document_identity(env, &dcb->writer.outcome);
  if (status != kOk) {
    free_block(pool, dcb);
    return status;
  }
  SvgWriter* W = &dcb->writer;
  status = yugprsalloc(env, &W->color_resources, nullptr);
  if (status != kOk) {
    free_block(pool, dcb);
    return status;
  }
  status = InitializeColorList(env, dcb, device->color_device);
  if (status == kOk) {
    const CountedName name = device_name(device);
    status = InitializeFontList(env, dcb, &name);
  }
  if (status != kOk) return failed(device, dcb, status);

  // Publishing: the default colours, the margins (left, right, top, bottom
  // from the attributes' top, bottom, left, right), the block.
  device->status.color = W->pen.foreground;
  device->status.background = W->pen.background;
  device->margins[2] = attributes.margins[kMarginTop];
  device->margins[3] = attributes.margins[kMarginBottom];
  device->margins[0] = attributes.margins[kMarginLeft];
  device->margins[1] = attributes.margins[kMarginRight];
  publish_dcb(device, dcb);
  tie_document(device, dcb);
  W->env = env;
  W->settings.x_dpi = dots_per_inch(attributes.x_resolution);
  W->settings.y_dpi = dots_per_inch(attributes.y_resolution);

  const bool query_only = (flags & kOpenQueryOnly) != 0;
  status = svg_setup_fonts(device, dcb, query_only);
  if (status != kOk) return failed(device, dcb, status);

  // Text cells of the default font on the page (the size the caller asked
  // for, else the device's): what the font-attribute query answers for the
  // font (height, code 11; average width, code 8).
  const SvgFontRecord* font = dcb->default_font;
  device->information.text_rows = cells(device->information.height_override, font->height);
  device->information.text_columns = cells(device->information.width_override, font->avg_width);
  if (query_only) {
    const int32_t refusal = refusal_noted(device);
    return refusal != 0 ? failed(device, dcb, refusal) : kOk;
  }

  // The page: the size the caller asked for at the opening, else the
  // device's; every size of the document (view box, page placement, clip
  // box, page-sized rectangles, hot spots) is read from here.
  W->settings.graphics_options = getgzcom(0);
  W->settings.width = device->information.width_override;
  W->settings.height = device->information.height_override;
  W->pen.line_width = device->status.line_width;
  status = yuggpre_options(dcb, device, env);
  if (status != kOk) return failed(device, dcb, status);

  status = open_output(device, W);
  if (status == kOk) status = make_buffers(W, pool);
  if (status != kOk) return failed(device, dcb, status);

  status = yuggpre_head(W);
  svg_color(W, device->status.color);
  if (status != kOk) return failed(device, dcb, status);
  // A host call refused on the way (an option read that took its default,
  // say) leaves a document other than the one asked for: not opened.
  if (const int32_t refusal = refusal_noted(device)) return failed(device, dcb, refusal);
  return kOk;
}

}  // namespace

// A memory failure is told in the error log, whichever allocation of the
// opening it befell (a step that logs its own failure, a registration of
// the colour list, says which step besides).
int32_t yuggpre(DeviceHandle** h, void*, void*, int32_t width_override, int32_t height_override, int32_t flags,
                TaskEnvironment*) {
  const int32_t status = open_document(*h, width_override, height_override, flags);
  if (status == kOutOfMemory) {
    const CountedName name = device_name((*h)->device_record);
    xpslog("ERROR: The document of the printer '%t' was not opened: out of memory (status 0x80000803).",
           static_cast<int32_t>(name.length), static_cast<const char*>(name.text));
  }
  return status;
}


}  // namespace zolpdsvg
