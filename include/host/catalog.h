// Catalog members: the host's store of named, typed members made of
// records, reached through xhoopen, xhoread, xhowrit, xhoclos and xlmread.
//
// A member is named by up to 32 characters and an 8-character blank-padded
// type ("TRANTAB " for translate tables). It holds records, each with a
// 16-bit tag. Statuses are compared after masking with kStatusMask.
#pragma once

#include <cstddef>
#include <cstdint>

#include "status.h"

namespace zolhost {

// A catalog status with the host's other bits masked off (kMemberNotFound,
// kMemberEnd: host/status.h).
constexpr int32_t catalog_status(int32_t status) {
  return static_cast<int32_t>(static_cast<uint32_t>(status) & kStatusMask);
}

constexpr int32_t kCatalogRead = 1;   // CatalogOpenRequest::access
constexpr int32_t kCatalogWrite = 2;

// A member name: a 16-bit length and up to 32 characters.
struct CatalogName {
  int16_t length;   // 0
  char text[32];    // 2
};
static_assert(sizeof(CatalogName) == 34);

// The open request (every byte not set by the caller is 0).
struct CatalogOpenRequest {
  uint64_t reference;        // 0: 0 on every open attempt
  int16_t name_length;       // 8
  char name[32];             // 10
  char type[8];              // 42: blank-padded member type
  uint8_t reserved50[62];
  int16_t record_limit;      // 112: longest record a writer may add (512 for translate tables), 0 reading
  uint8_t reserved114[22];
  int32_t access;            // 136: kCatalogRead or kCatalogWrite
  uint8_t reserved140[276];
};
static_assert(sizeof(CatalogOpenRequest) == 416);
static_assert(offsetof(CatalogOpenRequest, name_length) == 8);
static_assert(offsetof(CatalogOpenRequest, name) == 10);
static_assert(offsetof(CatalogOpenRequest, type) == 42);
static_assert(offsetof(CatalogOpenRequest, record_limit) == 112);
static_assert(offsetof(CatalogOpenRequest, access) == 136);

// One record to read or write (every byte not set by the caller is 0).
// Reading, `length` is the room at `buffer`; the host never delivers more
// and sets it to the bytes delivered. Writing, it is the record's length.
struct CatalogRecordRequest {
  void* buffer;              // 0
  int64_t length;            // 8
  int16_t tag;               // 16: set by the writer; set by the host on a read
  uint8_t reserved18[22];
};
static_assert(sizeof(CatalogRecordRequest) == 40);
static_assert(offsetof(CatalogRecordRequest, length) == 8);
static_assert(offsetof(CatalogRecordRequest, tag) == 16);

// Translate tables: members of this type holding up to two 256-byte tables.
inline constexpr char kTranslateTableType[] = "TRANTAB ";
constexpr int32_t kTranslateTableSize = 256;
constexpr int16_t kFirstTableTag = 94;
constexpr int16_t kSecondTableTag = 95;

}  // namespace zolhost
