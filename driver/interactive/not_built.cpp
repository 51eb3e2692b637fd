// Writers of the interactive subsystems that are not built yet. Each writes
// nothing (the script prologue writes the least a sound document needs) and
// answers 0; the issue that builds a writer removes its stand-in here.
#include "interactive/index_page.h"
#include "interactive/paging_buttons.h"
#include "interactive/paging_script.h"
#include "interactive/script_prologue.h"
#include "interactive/tooltip_script.h"
#include "writer/text_sink.h"

namespace zolpdsvg {

// ---- page control buttons: not built yet
void write_paging_buttons(SvgWriter*) {}

// ---- index page: not built yet
void write_IndexPage(SvgWriter*, const char*, int32_t) {}

// ---- script prologue: not built yet. The end of the document closes the
// script block, and the root element's onload hook calls Init: so the
// stand-in opens the block and defines an empty Init.
void init_script(SvgWriter* W) {
  svg_append(W, {"<script type=\"text/ecmascript\"><![CDATA[", "\r\n", "function Init(evt) {}\r\n"});
}

// ---- tooltip script: not built yet
void tooltip_script(SvgWriter*) {}

// ---- paging script: not built yet
void paging_script(SvgWriter*) {}

}  // namespace zolpdsvg
