// Host object method dispatch.
//
// Some host objects are called by method number: the object's first word
// points to a method table, and tables chain to the tables they extend.
#pragma once

#include <cstdint>

#include "host/methods.h"
#include "host/status.h"

namespace zolpdsvg {

// The records (host/methods.h): MethodTable, MethodEntry, MethodDescriptor
// and the routine type MethodRoutine.
using zolhost::MethodDescriptor;
using zolhost::MethodEntry;
using zolhost::MethodRoutine;
using zolhost::MethodTable;

// Finds method `number` starting at `table` (null: the object's own table)
// and calls it with (object, entry data, context, a, b, descriptor); the
// first table of the chain that has it wins. kMethodNotFound when none has it.
int32_t wobmth(void* object, zolhost::MethodTable* table, int32_t number, int32_t a, intptr_t b);

// Returns 1; nothing in the module refers to it.
int32_t bogus();

}  // namespace zolpdsvg
