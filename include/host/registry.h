// The host's registry, as the module sees it.
//
// A tree of keys named by backslash paths ("CORE\PRINTING\PRINTERS\SVG"),
// each holding named values. Key and value names compare without regard to
// the case of ASCII letters. A key handle (`RegistryKey`) is an opaque
// value; 0 as a parent means the root. The routines (group 30):
//
//   yaaopen(task, parent or 0, path, length, &key) -> 0 when every key of
//       the path exists (the key is then the caller's to close). An empty
//       path or an empty name between backslashes opens nothing.
//   yaaqval(task, key, name, name length, &type, buffer, &length, flags, 0)
//       -> 0 and the value in the buffer, `length` holding the room on entry
//       and the value's size on return. A missing buffer or too little room
//       answers kRegistryBufferTooSmall with the size needed in `length`,
//       except that an integer read into 1 to 7 bytes of room is delivered
//       cut to its low-order bytes. A missing value answers
//       kRegistryNotFound and leaves `length` as it was.
//   yaaclos(task, key); yaaqkey(task, key, &subkeys, &longest subkey name,
//       &values, &longest value name, &longest value data, flags, 0);
//   yaaekey(task, key, index, name, &name length, flags, 0): sub-key `index`;
//   yaaeval(task, key, index, name, &name length, &type, data, &data length,
//       flags, 0): value `index`, with the room rules of yaaqval.
// Names and texts come back without a terminating NUL.
#pragma once

#include <cstdint>

namespace zolhost {

// The flags the module passes: a value read (yaaqval), and the key query
// and the enumerations (yaaqkey, yaaekey, yaaeval).
constexpr int32_t kRegistryValueFlags = 32;
constexpr int32_t kRegistryEnumFlags = 0x4020;

// Type codes of registry values.
constexpr int32_t kRegistryText = 1;     // bytes, no terminator
constexpr int32_t kRegistryInteger = 2;  // 8 bytes, a 64-bit integer
constexpr int32_t kRegistryReal = 3;     // 8 bytes, a double

}  // namespace zolhost
