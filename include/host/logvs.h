// The "$LOGVS" function table: bidirectional reordering published to the
// host.
//
// The module exports `uwflogvs(operation)`. Operation 1 answers a
// FunctionTableHeader (2 routines, named "$LOGVS"); operation 2 answers the
// table itself: a zero word, then `logvs` (left-to-right base direction) and
// `logvsr` (right-to-left base direction). Both records come from the host
// anchor's general pool and belong to the host afterwards; any other
// operation answers null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "status.h"

namespace zolhost {

// The one argument of the reordering routines.
struct BidiRequest {
  int32_t input_length;     // 0
  int32_t check;            // 4: must be 0 when the arguments are checked
  const uint8_t* input;     // 8: text in logical order
  int32_t output_capacity;  // 16
  uint8_t reserved20[4];
  uint8_t* output;          // 24: room for the visual order (not the input's buffer)
  int32_t length32;         // 32: set by callers to the input length; not read
  int32_t output_length;    // 36: written: min(input length, output capacity)
  uint8_t reserved40[16];
  int32_t flags;            // 56: kBidiCheckArguments
  uint8_t reserved60[4];
};
static_assert(sizeof(BidiRequest) == 64);
static_assert(offsetof(BidiRequest, check) == 4);
static_assert(offsetof(BidiRequest, input) == 8);
static_assert(offsetof(BidiRequest, output_capacity) == 16);
static_assert(offsetof(BidiRequest, output) == 24);
static_assert(offsetof(BidiRequest, length32) == 32);
static_assert(offsetof(BidiRequest, output_length) == 36);
static_assert(offsetof(BidiRequest, flags) == 56);

constexpr int32_t kBidiCheckArguments = 1;

// Argument checks (only with kBidiCheckArguments) answer kBidiLengthTooSmall,
// kBidiLengthTooLarge, kBidiCheckNegative or kBidiCheckPositive (host/status.h).

// The segment separator: each segment is reordered by itself.
constexpr uint8_t kSegmentSeparator = 0xFD;

using BidiRoutine = int32_t (*)(BidiRequest* request);

// Function-table header (operation 1).
struct FunctionTableHeader {
  int32_t count;        // 0: routines in the table
  uint8_t reserved4[4];
  const char* name;     // 8: NUL-terminated
};
static_assert(offsetof(FunctionTableHeader, name) == 8);

// The table (operation 2) is count + 1 pointer-sized entries: 0, then the
// routines in order.
using uwflogvs_t = void* (*)(int32_t operation);

// The task-ending status when the general pool has no room for a table.
constexpr int32_t kFunctionTableNoMemory = 1016;

}  // namespace zolhost
