// The module's two tables as its driver entry fills them, from the module
// core the thread tests link in (filled once, read by every thread).
#pragma once

#include "binding/globals.h"
#include "step_document.h"

namespace zoltest {

inline const ModuleTables& linked_module_tables() {
  static const ModuleTables made = [] {
    ModuleTables t;
    zolhost::DriverTables driver{&t.dev, &t.agg};
    zolpdsvg_entry(nullptr, &driver);
    return t;
  }();
  return made;
}

}  // namespace zoltest
