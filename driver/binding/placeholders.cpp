// Entries of subsystems that are not built yet. Each answers with a failure
// status and writes nothing; a subsystem that builds an entry removes its
// placeholder here.
#include "binding/entries.h"

namespace zolpdsvg {

// ---- document prologue

// ---- document and page lifecycle

// ---- primitives and shapes

// ---- text

// ---- user aggregates

// ---- fonts

}  // namespace zolpdsvg
