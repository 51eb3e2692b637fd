// Opening a document (the device entry `yuggpre`, binding/entries.h) and
// releasing everything a document holds.
//
// The opening, in order: the device's attributes (document/device_defaults.h);
// the device information and status the host reads (publish_device); the
// driver control block with its colour list (document/color_list.h) and
// default font record (document/default_font.h); the colours, margins,
// block and resolution published; the font engine and the default font's
// face, falling back on "ZOL Monospace" (fonts/font_setup.h); the text
// cells. A query-only opening (flags bit 0) stops there: the block stays
// attached, without options, output or buffers. Otherwise: the host's
// graphics options, the device options (document/device_options.h), the
// output (output/output.h), the document buffer (compression method 4) and
// the scratch buffer, the document head up to the open group of page 1
// (document/document_head.h), and the default foreground as the writer's
// colour.
//
// What callers may rely on:
// - Success: the block hangs from the device record (`dcb`) and owns an
//   open output (none after a query-only opening).
// - Failure: the status of the failing step; everything the opening made is
//   released (output discarded, temporary file gone, font records, font
//   engine, colour list, buffers, block) and the device record holds no
//   block. The device information and status and the margins keep what was
//   written before the failure.
// - A device whose printer the registry does not have (no key of the
//   device's name under "CORE\PRINTING\PRINTERS") is refused before
//   anything is made: kUnknownPrinter, and an error-log line names the
//   printer and the printers the registry has (else every setting of the
//   printer would silently take its default).
// - A device whose document is open (a block with its output) is refused:
//   kDocumentOpen, and the open document, the device information and
//   status stay as they are. A block without an output (a query-only
//   opening) is released first.
// - A memory failure at any step answers kOutOfMemory (the font engine's
//   too), and an error-log line says the document was not opened for it.
// - A host call refused during the opening (another thread's host made
//   meanwhile, noted on the device record, document/entry_door.h) makes
//   it fail with the refusal, even where the step absorbed it.
// - The block keeps the identities under which the host and the module
//   knew the opening's thread (its outcome's, writer/document_outcome.h),
//   which the entries' door compares.
// - The text cells never divide by zero: a default font without height or
//   average width counts one cell.
#pragma once

#include <cstdint>

#include "document/document_release.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

// The file-open mode of the document's output.
constexpr int32_t kOutputOpenMode = 0x1012;
// The scratch buffer's first size.
constexpr int32_t kTextBufferSize = 256;
// Flags of the opening.
constexpr int32_t kOpenQueryOnly = 1;


}  // namespace zolpdsvg
