// Translate tables: pairs of 256-byte tables kept as catalog members of
// type "TRANTAB " (the first table a record tagged 94, the second one tagged
// 95), and translation of text through the host's own tables.
#pragma once

#include <cstdint>

#include "binding/globals.h"
#include "host/catalog.h"

namespace zolpdsvg {

// Results of the readers besides the host's statuses.
constexpr int32_t kOnlySecondTable = 1;  // the first table was asked for; the member starts with the second
constexpr int32_t kEmptyMember = 2;      // the member holds no record

// Reads the tables of the member named (upper-cased) into table1 and table2,
// 256 bytes each; either may be null (both null: 0, nothing opened). A
// missing "NORWEGIA" is read as "DANISH" and a missing "FINNISH" as
// "SWEDISH". Returns 0; kOnlySecondTable; kEmptyMember; kMemberEnd when the
// second table was asked for and the member holds one table; or the host's
// status. An opened member is always closed.
int32_t zgettab(const zolhost::CatalogName* name, uint8_t* table1, uint8_t* table2);
// zgettab of an 8-character blank-padded name.
int32_t zgetttb(const char* name8, uint8_t* table1, uint8_t* table2);

// Writes the tables given (table1 tagged 94, then table2 tagged 95) as the
// member named (as given); returns 0 or the first failing host status,
// including that of closing (which writes the member).
int32_t zputtab(const zolhost::CatalogName* name, const uint8_t* table1, const uint8_t* table2);
// zputtab of an 8-character blank-padded name.
int32_t zputttb(const char* name8, const uint8_t* table1, const uint8_t* table2);

// Translates `length` bytes of `in` into `out` (which may be `in`) through
// the host's translation table of `kind` (0 to 4; 2 upper-cases). UTF-8
// session text is upper-cased by the host; other text that may hold
// multi-byte characters has only its single-byte characters translated.
// Returns 0, or kBadTranslateKind (nothing written) for a kind outside 0 to 4
// or one the host keeps no table for.
int32_t wztxxlt(int32_t kind, const char* in, char* out, int32_t length);

}  // namespace zolpdsvg
