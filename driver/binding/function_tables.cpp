// Function tables for the host.
#include "binding/function_tables.h"

#include "binding/host_calls.h"
#include "binding/pool_memory.h"

namespace zolpdsvg {

using namespace zolhost;

void* xfmfent(int32_t kind, int32_t count, const char* name, void* const* routines) {
  PoolObject* pool = gcb_anchor()->general_pool;
  if (kind == 1) {
    auto* header = alloc_record<FunctionTableHeader>(pool);
    if (header == nullptr) {
      xexit(kFunctionTableNoMemory, 0);
      return nullptr;
    }
    header->count = count;
    header->name = name;
    return header;
  }
  if (kind != 2 || count < 0) return nullptr;
  // The count is widened before 1 is added, so the largest int32_t does not overflow; a count of 0
  // still gives a table of one null entry.
  auto* table = static_cast<void**>(vmalcp_handler(pool, (int64_t{count} + 1) * sizeof(void*), kAllocZeroed));
  if (table == nullptr) {
    xexit(kFunctionTableNoMemory, 0);
    return nullptr;
  }
  table[0] = nullptr;
  // Routine i lands in entry i + 1: three routines fill entries 1 to 3 of four. Without a routine
  // array the entries stay null.
  for (int32_t i = 0; i < count; ++i) table[i + 1] = routines != nullptr ? routines[i] : nullptr;
  return table;
}

}  // namespace zolpdsvg
