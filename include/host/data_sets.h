// The host's data sets, as the module sees them when it reads the link-area
// data set of a picture (include/host/link_areas.h names its variables).
//
// Reading a data set takes four steps, each a host routine of the data-set
// family (services.def, group 203):
// 1. Binding, once per document: `xvallvr` makes the variable list,
//    `xvsele` selects every variable, `xvgeti` makes a value reader, then for
//    each variable `xvfind` (name -> index) and `xvgetd` (index -> the
//    caller's buffer, its length and kind: 1 an 8-byte double, 2 characters,
//    blank-padded to the buffer's length), and `xvgete` ends the binding.
//    The reader stays in use afterwards; the host owns it.
// 2. Starting a pass: `xoreopn(data set, kReopenForReading)` before the
//    first binding of a document; later passes `xopnt` with an access block
//    whose flags and operation are 1: the next read delivers the first
//    observation again.
// 3. Reading: the access block's operation becomes kReadObservation and its
//    flags get kReadNext; the data set's read routine (first entry of its
//    operation table) answers 0 with the observation in the block, or a
//    status. After a status other than 0, or whenever the data set's flags
//    hold kCheckEveryRead, `xofprc(block, status, 1)` decides: 0 lets the
//    observation through, anything else ends the pass.
// 4. Moving the values: `xyvget(reader, 0)` copies the current observation's
//    values into the bound buffers. A reader whose flags hold kDirectMoves
//    and whose source offers a direct routine may be driven directly: the
//    caller clears its position, puts the source's routine in its routine
//    word and calls the getter's routine with the getter.
//
// Every record here belongs to the host; the module relies on the offsets
// asserted below and on nothing else of their insides.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zolhost {

// Mode of xoreopn that re-opens a data set for reading from its start.
constexpr int32_t kReopenForReading = 0x11000008;

// Operations and flags of an access block.
constexpr int32_t kStartPass = 1;          // with flags kStartPassFlags: xopnt rewinds
constexpr int64_t kStartPassFlags = 1;
constexpr int32_t kReadObservation = 11;   // the read routine delivers the next observation
constexpr int64_t kReadNext = 0x40;

// Variable kinds of xvgetd.
constexpr int32_t kValueNumber = 1;      // an 8-byte double
constexpr int32_t kValueCharacters = 2;  // characters, blank-padded to the buffer

// The caller's block for one pass over a data set; zero-filled before use.
struct DataSetAccessBlock {
  void* data_set;        // 0: the DataSetObject; a null data set reads nothing
  void* observation;     // 8: set by the read routine
  int64_t flags;         // 16
  int32_t operation;     // 24
  int32_t reserved28;
  int64_t host[4];       // 32: the host's words
};
static_assert(offsetof(DataSetAccessBlock, observation) == 8);
static_assert(offsetof(DataSetAccessBlock, flags) == 16);
static_assert(offsetof(DataSetAccessBlock, operation) == 24);

using DataSetReadRoutine = int32_t (*)(DataSetAccessBlock* block);

struct DataSetOperations {
  DataSetReadRoutine read;  // 0: reads the next observation into the block
};

// Bit of DataSetObject::flags: every read goes through xofprc.
constexpr int64_t kCheckEveryRead = 0x2;

// The head of a data set object.
struct DataSetObject {
  const DataSetOperations* operations;  // 0
  void* current_observation;            // 8
  int32_t status;                       // 16: the last read's status
  int32_t reserved20;
  int64_t flags;                        // 24: kCheckEveryRead
  int64_t observation_count;            // 32: observations read
};
static_assert(offsetof(DataSetObject, current_observation) == 8);
static_assert(offsetof(DataSetObject, status) == 16);
static_assert(offsetof(DataSetObject, flags) == 24);
static_assert(offsetof(DataSetObject, observation_count) == 32);

// The value reader's getter: an object whose first word is its routine.
struct ValueGetter;
using ValueGetterRoutine = int32_t (*)(ValueGetter* getter);
struct ValueGetter {
  ValueGetterRoutine routine;  // 0
};

// Where a reader's values come from; `direct` is null when the source
// offers no direct routine.
struct ValueSource {
  void* direct;  // 0
};

// Bit of ValueReader::flags: the direct form of the value move is allowed.
constexpr int64_t kDirectMoves = 0x1;

// The head of a value reader (what xvgeti makes).
struct ValueReader {
  ValueSource* source;   // 0
  ValueGetter* getter;   // 8
  void* routine;         // 16
  int64_t position;      // 24
  int64_t flags;         // 32: kDirectMoves
};
static_assert(offsetof(ValueReader, getter) == 8);
static_assert(offsetof(ValueReader, routine) == 16);
static_assert(offsetof(ValueReader, position) == 24);
static_assert(offsetof(ValueReader, flags) == 32);

}  // namespace zolhost
