// Host status codes.
//
// A status is a signed 32-bit value: 0 is success, failures are the host's
// negative codes (high bit set). These are the codes the module produces or
// tests for; the host may return others, which callers pass on unchanged.
#pragma once

#include <cstdint>

namespace zolhost {

constexpr int32_t kOk = 0;

// End of file on a record read; not an error when a copy pass ends.
constexpr int32_t kEndOfFile = 0x801;
// The pixel block transfer entry's fixed answer.
constexpr int32_t kPixelBlockTransfer = 0x80B;

constexpr int32_t code(uint32_t v) { return static_cast<int32_t>(v); }

// Generic host failure (the substitute host's answer for a routine it lacks).
constexpr int32_t kNotProvided = code(0x80000001);
// Out of memory, throughout the module.
constexpr int32_t kOutOfMemory = code(0x80000803);
// Font engine failure.
constexpr int32_t kFontEngine = code(0x80000805);
// Image writer cannot be had.
constexpr int32_t kImageWriter = code(0x8000080B);
// Output record too small for the framing.
constexpr int32_t kRecordTooSmall = code(0x8000100c);
// Bad translate-table kind.
constexpr int32_t kBadTranslateKind = code(0x8000200A);
// Aggregate request the aggregate cannot take.
constexpr int32_t kAggregateRequest = code(0x80004819);
// Colour handle not in the colour list.
constexpr int32_t kUnknownColor = code(0x80007809);
// Object method not found.
constexpr int32_t kMethodNotFound = code(0x80008001);
// Named token not found.
constexpr int32_t kTokenNotFound = code(0x80008026);
// Registry value buffer missing or too small (the length holds the size needed).
constexpr int32_t kRegistryBufferTooSmall = code(0x8001b008);
// Registry key or value not found (substitute host's choice).
constexpr int32_t kRegistryNotFound = code(0x8001b002);
// File could not be opened/created (substitute host's choice).
constexpr int32_t kFileOpen = code(0x80001001);
// File write/read failure (substitute host's choice).
constexpr int32_t kFileIo = code(0x80001002);
// Option not set (substitute host's choice).
constexpr int32_t kOptionNotSet = code(0x80003001);
// An operating-system command could not be run (substitute host's choice).
constexpr int32_t kCommandFailed = code(0x80003002);

constexpr bool failed(int32_t status) { return status < 0; }

}  // namespace zolhost
