// Writers of the interactive subsystems that are not built yet. Each writes
// nothing; the issue that builds a writer removes its stand-in here.
#include "interactive/index_page.h"
#include "interactive/paging_buttons.h"
#include "interactive/paging_script.h"

namespace zolpdsvg {

// ---- page control buttons: not built yet
void write_paging_buttons(SvgWriter*) {}

// ---- index page: not built yet
void write_IndexPage(SvgWriter*, const char*, int32_t) {}

// ---- paging script: not built yet
void paging_script(SvgWriter*) {}

}  // namespace zolpdsvg
