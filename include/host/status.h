// Host status codes: the one list of the host's statuses that the module
// produces or tests for.
//
// A status is a signed 32-bit value: 0 is success, failures are the host's
// negative codes (high bit set), warnings positive codes. The host may
// return others, which callers pass on unchanged. Some host statuses carry
// bits of their own outside kStatusMask; compare those after masking. The
// driver's own statuses (no open document, an outline that is not valid)
// are in driver/binding/driver_status.h.
#pragma once

#include <cstdint>

namespace zolhost {

constexpr int32_t kOk = 0;

constexpr int32_t code(uint32_t v) { return static_cast<int32_t>(v); }

// The bits of a status that name it; the host may set others.
constexpr uint32_t kStatusMask = 0x803FFFFF;

// ------------------------------------------------------------ warnings

// End of file on a record read; not an error when a copy pass ends.
constexpr int32_t kEndOfFile = 0x801;
// The pixel block transfer entry's fixed answer.
constexpr int32_t kPixelBlockTransfer = 0x80B;
// A transcoder replaced characters that the target encoding lacks.
constexpr int32_t kTranscodeSubstituted = 0x2025;
// The catalog member has no further record (after masking; not a failure).
constexpr int32_t kMemberEnd = 0x1C00A;

// ------------------------------------------------------------- failures

// Generic host failure (the substitute host's answer for a routine it lacks).
constexpr int32_t kNotProvided = code(0x80000001);
// Out of memory, throughout the module.
constexpr int32_t kOutOfMemory = code(0x80000803);
// Font engine failure.
constexpr int32_t kFontEngine = code(0x80000805);
// Image writer cannot be had.
constexpr int32_t kImageWriter = code(0x8000080B);
// The image writer (host/images.h) refuses: a kind or depth it cannot
// write; sizes, counts or indices it cannot take; an unknown operation,
// missing arguments or an operation out of order. A host module name the
// host does not know (substitute host's choice).
constexpr int32_t kImageUnsupported = code(0x80000821);
constexpr int32_t kImageSize = code(0x80000822);
constexpr int32_t kImageRequest = code(0x80000823);
constexpr int32_t kModuleNotFound = code(0x80000808);

// Files. Failures to open a file for which the host has a message of its
// own (catalog 2, message number = status & 0x7FF): kFileIo, kFileNotFound,
// kFileAccessDenied and kFileUnusable.
constexpr int32_t kFileOpen = code(0x80001001);          // could not be opened/created (substitute host's choice)
constexpr int32_t kFileIo = code(0x80001002);            // write/read failure
constexpr int32_t kFileNotFound = code(0x80001006);      // a file to read that does not exist
constexpr int32_t kFileAccessDenied = code(0x80001019);  // a file the host may not read
constexpr int32_t kFileUnusable = code(0x8000101D);      // a file refused for another reason (message 29)
// Output record too small for the framing.
constexpr int32_t kRecordTooSmall = code(0x8000100c);

// Transcoders (wztxtri, and a transcoder object's routine).
constexpr int32_t kTranscodeInvalidInput = code(0x80002006);  // a byte sequence that is no character
constexpr int32_t kTranscodeNoRoom = code(0x80002011);        // the output is full: the text converted so far
constexpr int32_t kTranscoderUnavailable = code(0x80002012);  // no transcoder between the two encodings
constexpr int32_t kTranscodeBadObject = code(0x8000201A);     // not a usable transcoder; no result
// Bad translate-table kind.
constexpr int32_t kBadTranslateKind = code(0x8000200A);
// Bidirectional reordering, argument checks (logvs.h).
constexpr int32_t kBidiLengthTooSmall = code(0x80002027);  // input length below 1
constexpr int32_t kBidiLengthTooLarge = code(0x80002028);  // input length above 32767
constexpr int32_t kBidiCheckNegative = code(0x80002029);   // check value below 0
constexpr int32_t kBidiCheckPositive = code(0x8000202A);   // check value above 0

// Option not set (substitute host's choice).
constexpr int32_t kOptionNotSet = code(0x80003001);
// An operating-system command could not be run (substitute host's choice).
constexpr int32_t kCommandFailed = code(0x80003002);

// Aggregate request the aggregate cannot take.
constexpr int32_t kAggregateRequest = code(0x80004819);
// A font request that cannot be served: no typeface to list, or a name
// longer than the room given for it.
constexpr int32_t kFontRequest = code(0x8000480c);
// Font attribute query: an item whose code is unknown or whose text room is
// too small.
constexpr int32_t kFontAttributeRequest = code(0x8000481a);

// Colour handle not in the colour list.
constexpr int32_t kUnknownColor = code(0x80007809);
// Object method not found.
constexpr int32_t kMethodNotFound = code(0x80008001);
// Named token not found.
constexpr int32_t kTokenNotFound = code(0x80008026);
// A delivery object's registration without its attribute list (substitute
// host's choice).
constexpr int32_t kDeliveryRequest = code(0x80008028);

// Registry key or value not found (substitute host's choice).
constexpr int32_t kRegistryNotFound = code(0x8001b002);
// Registry value buffer missing or too small (the length holds the size needed).
constexpr int32_t kRegistryBufferTooSmall = code(0x8001b008);
// The catalog member does not exist (after masking).
constexpr int32_t kMemberNotFound = code(0x8001C006);

constexpr bool failed(int32_t status) { return status < 0; }

}  // namespace zolhost
