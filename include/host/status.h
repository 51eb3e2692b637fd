// Statuses: the constants of every status the driver or the substitute host
// answers or tests for, made from the one list of statuses (status.def),
// with the name and the words a program shows for each value.
//
// A status is a signed 32-bit value: 0 is success, failures are the host's
// negative codes (high bit set), warnings positive codes. The host may
// return others, which callers pass on unchanged. Some host statuses carry
// bits of their own outside kStatusMask; compare those after masking.
//
// The driver's own statuses (no open document, a document open already,
// nothing drawn, ...) are constants of namespace zolhost here like the
// host's; the driver takes the same constants into its own namespace
// (driver/binding/driver_status.h).
//
//   int32_t status = device.yugfesl(record);
//   if (status != zolhost::kOk)
//     std::printf("%s: %s\n", zolhost::status_name(status), zolhost::status_text(status));
#pragma once

#include <cstdint>
#include <type_traits>

namespace zolhost {

constexpr int32_t kOk = 0;

constexpr int32_t code(uint32_t v) { return static_cast<int32_t>(v); }

// The bits of a status that name it; the host may set others.
constexpr uint32_t kStatusMask = 0x803FFFFF;

#define ZOL_STATUS(name, value, text) constexpr int32_t name = code(value);
#define ZOL_DRIVER_STATUS(name, value, text) constexpr int32_t name = code(value);
#include "status.def"
#undef ZOL_STATUS
#undef ZOL_DRIVER_STATUS

constexpr bool failed(int32_t status) { return status < 0; }

// What a routine of result type R answers when all it has to say is
// `status` (a refusal, a routine not provided): nothing for a routine that
// answers nothing, null for one that answers an address, else the status.
template <typename R>
R status_as(int32_t status) {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else {
    return static_cast<R>(status);
  }
}

// One row of the list: a status, its name and its words.
struct StatusRow {
  int32_t status;
  const char* name;
  const char* text;
};

inline constexpr StatusRow kStatusRows[] = {
    {kOk, "kOk", "success"},
#define ZOL_STATUS(name, value, text) {code(value), #name, text},
#define ZOL_DRIVER_STATUS(name, value, text) {code(value), #name, text},
#include "status.def"
#undef ZOL_STATUS
#undef ZOL_DRIVER_STATUS
};

// The row of a status: the one of its value, else the one of its value
// after masking (a host status with bits of its own); null for a value
// the list does not hold.
constexpr const StatusRow* status_row(int32_t status) {
  for (const StatusRow& row : kStatusRows)
    if (row.status == status) return &row;
  const int32_t masked = code(static_cast<uint32_t>(status) & kStatusMask);
  for (const StatusRow& row : kStatusRows)
    if (row.status == masked) return &row;
  return nullptr;
}

// The name of a status ("kNoDocument"), or "" for one the list does not hold.
constexpr const char* status_name(int32_t status) {
  const StatusRow* row = status_row(status);
  return row != nullptr ? row->name : "";
}

// The words for a status ("no document is open on the device"); for one
// the list does not hold, what kind of status it is.
constexpr const char* status_text(int32_t status) {
  const StatusRow* row = status_row(status);
  if (row != nullptr) return row->text;
  return failed(status) ? "a failure status the list does not name" : "a warning the list does not name";
}

// Whether a failure is one for want of something the host could not give
// (the ZOL_RESOURCE_STATUS rows: memory, a file, the image writer, the font
// engine), compared after masking: what an entry answered of it is its
// document's failure.
constexpr bool is_resource_failure(int32_t status) {
  const int32_t masked = code(static_cast<uint32_t>(status) & kStatusMask);
#define ZOL_STATUS(name, value, text)
#define ZOL_DRIVER_STATUS(name, value, text)
#define ZOL_RESOURCE_STATUS(name, value, text) \
  if (masked == code(value)) return true;
#include "status.def"
#undef ZOL_STATUS
#undef ZOL_DRIVER_STATUS
#undef ZOL_RESOURCE_STATUS
  return false;
}

// Each value stands for one meaning.
constexpr bool one_row_per_value() {
  for (const StatusRow& a : kStatusRows)
    for (const StatusRow& b : kStatusRows)
      if (&a != &b && a.status == b.status) return false;
  return true;
}
static_assert(one_row_per_value(), "two statuses of the list share a value");

}  // namespace zolhost
